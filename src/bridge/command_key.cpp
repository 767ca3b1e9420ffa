/*
 * Splits command keys, decodes them from request paths and works out the origin a call is judged
 * by. These are pure text functions: input that does not fit gives none or empty parts, not an
 * exception, and the caller decides on the refusal.
 */
#include "bridge/command_key.h"

namespace tsl {

// For example, "plugin:window|close|x" gives service "window" and command "close"; the second bar
// and what follows are dropped. Without the prefix the whole key is the command, and without a bar
// the command stays empty.
CommandKey parse_command_key(const std::string& key) {
  CommandKey out;
  constexpr std::string_view prefix = "plugin:";
  if (!key.starts_with(prefix)) {
    out.command = key;
    return out;
  }
  out.plugin = true;
  std::string rest = key.substr(prefix.size());
  std::size_t bar = rest.find('|');
  if (bar == std::string::npos) {
    out.service = rest;
    return out;
  }
  out.service = rest.substr(0, bar);
  std::string tail = rest.substr(bar + 1);
  out.command = tail.substr(0, tail.find('|'));
  return out;
}

std::optional<std::string> key_from_ipc_path(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 1; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // Both hex digits must lie inside the path: in "/a%4" the escape starts at index 2 and would
      // need index 4 of a text of length 4.
      if (i + 2 >= path.size()) return std::nullopt;
      int hi = hex_digit(path[i + 1]), lo = hex_digit(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For "%7C" this is 7 * 16 + 12 = 124, the bar.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // UTF-8 is checked after decoding because one character may be spread over several escapes.
  if (out.empty() || !is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::string origin_of(const std::string& uri) {
  std::size_t colon = uri.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  std::size_t end = uri.find_first_of("/?#", colon + 3);
  std::string authority = uri.substr(colon + 3, end == std::string::npos ? std::string::npos
                                                                         : end - colon - 3);
  // Credentials are never part of an origin.
  if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return {};
  return uri.substr(0, colon + 3) + authority;
}

std::string calling_origin(const std::string& view_uri, const std::string* origin_header) {
  std::string origin = origin_of(view_uri);
  if (origin_header && *origin_header != origin) return *origin_header;
  return origin;
}

}  // namespace tsl
