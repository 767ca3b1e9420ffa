// Filling the endpoint template and the names of this machine that go in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsl::updater {

// The operating system and processor names used as updater target and arch.
inline constexpr std::string_view kOsName = "linux";
std::string_view arch_name();

// The page's target, or the operating system name.
std::string resolve_target(const std::optional<std::string>& page_target);
// The key that names this machine's package under `platforms`: the page's
// target as given, or "<os>-<arch>".
std::string platform_key(const std::optional<std::string>& page_target);

// Escapes control characters, non-ASCII bytes and '+'.
std::string percent_encode_version(std::string_view version);

// Replaces {{current_version}}, {{target}} and {{arch}}, in plain and in
// percent-encoded form.
std::string fill_endpoint(std::string_view endpoint, std::string_view current_version, std::string_view target,
                          std::string_view arch);

// Parses an absolute URL and gives it back normalised; throws
// std::invalid_argument with the parser's text.
std::string parse_url(const std::string& text);
// The scheme of an absolute URL, in lower case; throws like parse_url.
std::string url_scheme(const std::string& text);

}  // namespace tsl::updater
