// The hand-over message from a second launch to the running instance: the
// copy-data record {id, data} and its frame on the instance socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace tsl {

// The id every hand-over carries; records with any other id are ignored.
constexpr std::uint64_t kHandOverId = 1542;
// Largest hand-over text, in bytes. A launch with more (exec() takes more
// under a large stack limit) is refused rather than cut.
constexpr std::size_t kHandOverMaxData = 4u << 20;

struct CopyData {
  std::uint64_t id = 0;
  Bytes data;
};

struct HandOver {
  std::string cwd;
  std::vector<std::string> args;  // program path first
};

// UTF-8 of cwd, "|", the arguments joined with "|", and one NUL. Nothing is
// escaped: a "|" inside an argument becomes a separator on the other side.
Bytes handover_data(const std::string& cwd, const std::vector<std::string>& args);
// The data up to its first NUL (all of it without one), decoded with
// replacement characters and split at every "|".
HandOver read_handover(const Bytes& data);

// Frame: id (8 bytes, little-endian), data size (4 bytes, little-endian),
// data. The answer is one byte, 1, sent once the message was handled.
constexpr std::size_t kFrameHeaderSize = 12;
constexpr std::uint8_t kAcknowledgement = 1;

Bytes encode_frame(const CopyData& record);

enum class FrameStatus { Incomplete, Complete, Oversize };
// Reads one frame from the start of `buffer`; bytes after it are ignored.
FrameStatus decode_frame(const Bytes& buffer, CopyData& out);

}  // namespace tsl
