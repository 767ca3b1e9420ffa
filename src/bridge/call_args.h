// Turning the parts of a request into a call's arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command.h"

namespace tsl {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Limits on what travels in headers; bodies carry the bulk.
inline constexpr std::size_t kMaxHeaderValue = 32 * 1024;
inline constexpr std::size_t kMaxHeadersTotal = 64 * 1024;
// Far above the largest script or PDF the page writes, far below what would
// hold the host up.
inline constexpr std::size_t kMaxBodyBytes = 32 * 1024 * 1024;

// Only POST carries a call. Anything else is what markup and style sheets
// send (an image, a link, a url() in a style), so it must run nothing.
bool is_call_method(const char* method);

// The refusal texts of requests that never become calls.
std::string method_refusal(const char* method);
std::string body_too_large_refusal();

// A byte body when the content type is application/octet-stream, otherwise
// JSON (an empty body is {}). Header names are lower-cased. Throws
// CommandError with the invalid-args text for bad headers or malformed JSON.
CallArgs decode_call_args(const std::string& command, const HeaderList& headers, Bytes body);

// A page-side channel travels as {"__channel__": <callback id>}. The bridge
// stamps each such top-level argument with the page that sent it, so the
// host can only ever answer into that page.
void bind_channel_args(Json& args, std::uint64_t page);

struct ChannelRef {
  std::uint64_t page = 0;
  std::uint32_t callback = 0;
};

// The page and callback of a stamped channel argument; none otherwise.
std::optional<ChannelRef> channel_ref(const Json& arg);

}  // namespace tsl
