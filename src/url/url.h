// URL records, parsing and serialisation after the WHATWG URL Standard
// (absolute URLs only: there is no base URL and no setter state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised host; "" is an empty host
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  bool has_opaque_path = false;
  std::vector<std::string> path;  // one element when opaque
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Input that is not valid UTF-8 is read with replacement characters.
std::optional<Url> parse_url(std::string_view input);
std::string serialize_url(const Url& url);

}  // namespace tsl
