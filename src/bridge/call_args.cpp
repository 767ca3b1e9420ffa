/*
 * Turns the headers and body of a request into CallArgs, and settles which page a channel argument
 * belongs to. decode_call_args runs first, then bind_channel_args stamps the JSON with the sending
 * page, and channel_ref later reads that stamp back; without the stamp it finds no channel. The
 * last functions decide which methods carry a call and word the refusals for requests that do not
 * become one.
 */
#include "bridge/call_args.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "bridge/command_key.h"

namespace tsl {

namespace {

constexpr const char* kChannelKey = "__channel__";
constexpr const char* kPageKey = "page";

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 can be in a plain char.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

[[noreturn]] void reject(const std::string& command, const std::string& key,
                         const std::string& reason) {
  throw CommandError("invalid args `" + key + "` for command `" + command + "`: " + reason);
}

}  // namespace

CallArgs decode_call_args(const std::string& command, const HeaderList& headers, Bytes body) {
  CallArgs args;
  std::size_t total = 0;
  for (const auto& [raw_name, value] : headers) {
    std::string name = lower(raw_name);
    // Names and values of all headers add up. Three values of 30 KiB each pass the single limit of
    // 32 KiB, but the third brings the total to 90 KiB and is rejected against 64 KiB.
    total += name.size() + value.size();
    if (value.size() > kMaxHeaderValue || total > kMaxHeadersTotal)
      reject(command, name, "header too large");
    if (!is_valid_utf8(name) || !is_valid_utf8(value))
      reject(command, name, "header is not valid UTF-8");
    // Names differing only in case fall on one key, and the last value wins.
    args.headers[name] = value;
  }

  auto type = args.headers.find("content-type");
  // A prefix match, so parameters after the media type are accepted.
  bool raw = type != args.headers.end() && type->second.starts_with("application/octet-stream");
  if (raw) {
    args.raw = true;
    args.body = std::move(body);
    return args;
  }
  if (body.empty()) return args;
  // The final false turns parse exceptions off; malformed text yields a discarded value, checked
  // next.
  args.json = Json::parse(body.begin(), body.end(), nullptr, false);
  if (args.json.is_discarded()) reject(command, "args", "malformed JSON body");
  return args;
}

void bind_channel_args(Json& args, std::uint64_t page) {
  if (!args.is_object()) return;
  for (auto& [key, value] : args.items()) {
    // Overwrites a page number the sender may have put there itself, so a page cannot name another
    // page's callback. Nested objects are left unstamped.
    if (value.is_object() && value.contains(kChannelKey)) value[kPageKey] = page;
  }
}

std::optional<ChannelRef> channel_ref(const Json& arg) {
  if (!arg.is_object()) return std::nullopt;
  auto cb = arg.find(kChannelKey);
  auto page = arg.find(kPageKey);
  if (cb == arg.end() || page == arg.end()) return std::nullopt;
  if (!cb->is_number_unsigned() || !page->is_number_unsigned()) return std::nullopt;
  auto callback = cb->get<std::uint64_t>();
  // Refused before the narrowing cast, which would turn 4294967296 into callback 0.
  if (callback > UINT32_MAX) return std::nullopt;
  return ChannelRef{page->get<std::uint64_t>(), static_cast<std::uint32_t>(callback)};
}

}  // namespace tsl

namespace tsl {

bool is_call_method(const char* method) {
  // WebKit leaves the method out for a plain GET.
  return method != nullptr && std::string_view(method) == "POST";
}

std::string method_refusal(const char* method) {
  // A null or empty method is reported as GET.
  std::string name = method && *method ? method : "GET";
  return "method " + name + " not allowed: commands are called with POST";
}

std::string body_too_large_refusal() {
  return "request body too large: the limit is " + std::to_string(kMaxBodyBytes) + " bytes";
}

}  // namespace tsl
