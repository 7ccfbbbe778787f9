// The marking of bytes for this build's processor, chosen by the build: x86-64.
#pragma once

#include "ByteMarksSse2.h"

namespace qx::detail {
using sse2::ByteMarks;
using sse2::kMarkedBytes;
using sse2::MarkBytes;
} // namespace qx::detail
