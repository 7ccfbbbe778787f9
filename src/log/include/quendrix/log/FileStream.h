// Reading a file block by block, as the tube history scan does: the kind of
// function that does it, so that a caller can put another in its place (a
// test holds a read there as a stalled network share would).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qx {

enum class StreamOutcome { Done, NotOpened, Failed, Stopped };

// Receives the file's bytes a block at a time; false stops the reading.
using BlockSink = std::function<bool(std::string_view bytes)>;

// Reads the file at `path` (UTF-8) into `sink` and says how it went.
using FileStreamer = std::function<StreamOutcome(const std::string& path, const BlockSink& sink)>;

} // namespace qx
