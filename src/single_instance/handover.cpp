/*
 * Converts in two layers: a launch's directory and arguments to and from one text, and a record to
 * and from a byte frame. The text can travel as a record's data; the receiving side then undoes
 * the layers in reverse, frame first.
 */
#include "single_instance/handover.h"

#include <algorithm>

#include "url/percent_encode.h"

namespace tsl {

Bytes handover_data(const std::string& cwd, const std::vector<std::string>& args) {
  std::string text = cwd;
  for (const auto& arg : args) {
    text += '|';
    text += arg;
  }
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

HandOver read_handover(const Bytes& data) {
  auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
  std::string text = to_valid_utf8(std::string(data.begin(), end));
  HandOver out;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    // Empty parts are kept: "/tmp|app||x" gives the directory "/tmp" and the arguments "app", ""
    // and "x". Empty data gives an empty directory and no arguments.
    std::size_t bar = text.find('|', start);
    std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first) out.cwd = std::move(part);
    else out.args.push_back(std::move(part));
    first = false;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

Bytes encode_frame(const CopyData& record) {
  Bytes out;
  out.reserve(kFrameHeaderSize + record.data.size());
  // Shifting puts the lowest byte first whatever the host's byte order: 1542 (0x0606) becomes 06
  // 06 and six zeros.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(record.id >> (8 * i)));
  auto size = static_cast<std::uint32_t>(record.data.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  out.insert(out.end(), record.data.begin(), record.data.end());
  return out;
}

FrameStatus decode_frame(const Bytes& buffer, CopyData& out) {
  if (buffer.size() < kFrameHeaderSize) return FrameStatus::Incomplete;
  std::uint64_t id = 0;
  // The byte is widened before the shift, which reaches 56 bits and would overflow an int.
  for (int i = 0; i < 8; ++i) id |= static_cast<std::uint64_t>(buffer[static_cast<std::size_t>(i)]) << (8 * i);
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(buffer[static_cast<std::size_t>(8 + i)]) << (8 * i);
  // Tested as soon as the header is there, so an oversized record is refused without waiting for
  // its data.
  if (size > kHandOverMaxData) return FrameStatus::Oversize;
  if (buffer.size() < kFrameHeaderSize + size) return FrameStatus::Incomplete;
  // `out` is written only for a complete frame; otherwise it keeps its contents.
  out.id = id;
  out.data.assign(buffer.begin() + kFrameHeaderSize, buffer.begin() + static_cast<std::ptrdiff_t>(kFrameHeaderSize + size));
  return FrameStatus::Complete;
}

}  // namespace tsl
