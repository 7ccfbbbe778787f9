// The marking of bytes for this build's processor, chosen by the build: any
// other than x86-64.
#pragma once

#include "ByteMarksPortable.h"

namespace qx::detail {
using portable::ByteMarks;
using portable::kMarkedBytes;
using portable::MarkBytes;
} // namespace qx::detail
