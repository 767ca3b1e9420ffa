// Host parsing of the URL Standard: domains, IPv4 and IPv6 addresses and
// opaque hosts, answered in their serialised form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsl {

// `not_special` selects the opaque-host rules of non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool not_special);

// Domain to ASCII (non-strict): lower-cased ASCII, non-ASCII labels mapped and
// Punycode-encoded. None on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace tsl
