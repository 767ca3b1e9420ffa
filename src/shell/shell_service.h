#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/service.h"

namespace tsl {

// Hands a URI to the user's default handler; answers the system's error text
// on failure.
using OpenUri = std::optional<std::string> (*)(const std::string& uri);

std::optional<std::string> open_with_default_handler(const std::string& uri);

// Only mail, phone and web addresses pass.
constexpr const char* kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Whether `text` matches kShellOpenPattern.
bool passes_open_pattern(std::string_view text);

// plugin:shell: `open` of a validated address in the default browser.
Service make_shell_service(OpenUri open = open_with_default_handler);

}  // namespace tsl
