/*
 * Turns a launch or hand-over command line into the current link. Setup reads the schemes, tries
 * the launch arguments and then listens for hand-overs; both routes end in apply_rule, which
 * stores the link before it emits the event. A page that loads too late for the event can still
 * ask for the link with get_current. The closures share one state object, which lives as long as
 * any of them.
 */
#include "deep_link/deep_link_service.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/host.h"
#include "single_instance/command_line.h"
#include "single_instance/single_instance_service.h"
#include "url/url.h"

namespace tsl {

namespace {

void apply_rule(Host& host, DeepLinkState& state, const std::vector<std::string>& args) {
  auto link = deep_link_match(state.schemes, args);
  if (!link) return;
  Json payload = Json::array({*link});
  {
    // The lock covers just the store and is gone before emit, so code that reads the current link
    // in response to the event does not block on it.
    std::lock_guard lock(state.mutex);
    state.current = std::vector<std::string>{*link};
  }
  host.emit(kDeepLinkEvent, payload);
}

}  // namespace

// An absent or null level gives an empty list, with which deep_link_match accepts nothing; a wrong
// shape throws, and setup lets that through.
std::vector<std::string> read_deep_link_schemes(const Json& settings) {
  if (settings.is_null()) return {};
  if (!settings.is_object()) throw std::runtime_error("deep-link settings must be an object");
  auto desktop = settings.find("desktop");
  if (desktop == settings.end() || desktop->is_null()) return {};
  if (!desktop->is_object()) throw std::runtime_error("deep-link settings: \"desktop\" must be an object");
  auto schemes = desktop->find("schemes");
  if (schemes == desktop->end() || schemes->is_null()) return {};
  if (!schemes->is_array()) throw std::runtime_error("deep-link settings: \"schemes\" must be a list");
  std::vector<std::string> out;
  for (const auto& s : *schemes) {
    if (!s.is_string()) throw std::runtime_error("deep-link settings: every scheme must be a text");
    out.push_back(s.get<std::string>());
  }
  return out;
}

std::optional<std::string> deep_link_match(const std::vector<std::string>& schemes,
                                           const std::vector<std::string>& args) {
  if (schemes.empty() || args.size() != 2) return std::nullopt;
  auto url = parse_url(args[1]);
  if (!url) return std::nullopt;
  if (std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
  return serialize_url(*url);
}

void deep_link_from_launch(Host& host, DeepLinkState& state, const std::vector<std::string>& args) {
  apply_rule(host, state, args);
}

void deep_link_from_args(Host& host, DeepLinkState& state, const std::vector<std::string>& args) {
  apply_rule(host, state, args);
}

std::optional<std::vector<std::string>> deep_link_current(DeepLinkState& state) {
  std::lock_guard lock(state.mutex);
  return state.current;
}

namespace {

// Takes a function rather than a list so that the command line is read when setup runs, not when
// the service is built.
Service make_service(std::function<std::vector<std::string>()> launch_args) {
  auto state = std::make_shared<DeepLinkState>();
  Service service;
  service.name = "deep-link";
  service.setup = [state, launch_args](Host& host, const Json& settings) {
    // Must come first: the launch check below already compares against these schemes.
    state->schemes = read_deep_link_schemes(settings);
    deep_link_from_launch(host, *state, launch_args());
    add_handover_listener(host, [state](Host& h, const std::vector<std::string>& args, const std::string&) {
      deep_link_from_args(h, *state, args);
    });
  };
  service.commands["get_current"] = CommandSpec{[state](Host&, Call& call) {
    auto current = deep_link_current(*state);
    // The page gets a list holding the link, or null when no link has been accepted yet.
    call.reply->ok(current ? Json(*current) : Json());
  }};
  return service;
}

}  // namespace

Service make_deep_link_service(std::vector<std::string> launch_args) {
  return make_service([launch_args] { return launch_args; });
}

Service make_deep_link_service() { return make_service(own_command_line); }

}  // namespace tsl
