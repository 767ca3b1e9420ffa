// The deep-link service: a URL of a configured scheme given as the only
// argument, at launch or in a hand-over, becomes the current link and is
// emitted to the pages as "deep-link://new-url".
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/service.h"

namespace tsl {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

struct DeepLinkState {
  std::vector<std::string> schemes;  // set once in setup
  std::mutex mutex;                  // guards current
  std::optional<std::vector<std::string>> current;
};

// {"desktop": {"schemes": [...]}}; null or no "desktop" means none. Throws
// std::runtime_error on any other shape.
std::vector<std::string> read_deep_link_schemes(const Json& settings);

// The rule: exactly one argument after the program path, that parses as a
// URL whose (lower-case) scheme is one of `schemes`. Answers the URL in its
// serialised form.
std::optional<std::string> deep_link_match(const std::vector<std::string>& schemes,
                                           const std::vector<std::string>& args);

// Both apply the rule; an accepted link becomes the current links and is
// emitted, whether or not a page listens yet.
void deep_link_from_launch(Host& host, DeepLinkState& state, const std::vector<std::string>& args);
void deep_link_from_args(Host& host, DeepLinkState& state, const std::vector<std::string>& args);

std::optional<std::vector<std::string>> deep_link_current(DeepLinkState& state);

// Reads the launch arguments from this process's command line.
Service make_deep_link_service();
Service make_deep_link_service(std::vector<std::string> launch_args);

}  // namespace tsl
