// Punycode (RFC 3492) over Unicode code points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsl {

std::optional<std::string> punycode_encode(std::u32string_view input);
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace tsl
