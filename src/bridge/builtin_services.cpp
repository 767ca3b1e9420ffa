/*
 * Builds the built-in services as tables from command name to handler. A handler reads its
 * arguments from the Call, acts on the Host and answers through call.reply; a thrown error is
 * turned into the failed reply by run_command in the dispatcher. make_builtin_services lists them
 * all, but its event service can only emit: listen and unlisten need an EventRegistry and are
 * added afterwards by add_listener_commands.
 */
#include "bridge/builtin_services.h"

#include <webkit2/webkit2.h>

#include <limits>

#include "bridge/bridge.h"
#include "bridge/events.h"
#include "bridge/page_scripts.h"
#include "config/context.h"

namespace tsl {

namespace {

// The false marks the command as not for a worker, so dispatch runs it inline on the main thread.
// Handlers made with this must therefore return quickly, or they hold up the window.
CommandSpec quick(CommandHandler run) { return CommandSpec{std::move(run), false}; }

std::string event_arg(const Call& call) {
  std::string event = arg_string(call, "event");
  if (!is_valid_event_name(event))
    invalid_arg(call, "event",
                "event names may contain only ASCII letters, digits, '-', '/', ':' and '_'");
  return event;
}

// A missing target is parsed as JSON null, which parse_event_target reads as Any, so leaving it
// out addresses everyone. A target that is present but malformed is an error and does not fall
// back to Any.
EventTarget target_arg(const Call& call) {
  const Json* value = optional_arg(call, "target");
  auto target = parse_event_target(value ? *value : Json());
  if (!target) invalid_arg(call, "target", "expected an event target");
  return *target;
}

// The range check must come before the cast: 4294967296 would otherwise wrap to 0 and name a
// different handler or resource.
std::uint32_t u32_arg(const Call& call, const std::string& key) {
  std::uint64_t value = arg_u64(call, key);
  if (value > std::numeric_limits<std::uint32_t>::max())
    invalid_arg(call, key, "number too large for u32");
  return static_cast<std::uint32_t>(value);
}

// An event sent without a payload carries JSON null, so listeners still get a value.
Json payload_arg(const Call& call) {
  const Json* payload = optional_arg(call, "payload");
  return payload ? *payload : Json();
}

Service app_service() {
  Service s;
  s.name = "app";
  s.commands["version"] = quick([](Host& host, Call& call) {
    call.reply->ok(host.context().identity.version);
  });
  s.commands["name"] = quick([](Host& host, Call& call) {
    call.reply->ok(host.context().identity.product_name);
  });
  s.commands["identifier"] = quick([](Host& host, Call& call) {
    call.reply->ok(host.context().identity.identifier);
  });
  s.commands["framework_version"] = quick([](Host&, Call& call) {
    call.reply->ok(framework_version());
  });
  return s;
}

// The window named by the optional `label`, or the calling window.
Window& target_window(Host& host, const Call& call) {
  // An unknown label is an error; it does not fall back to the calling window.
  std::string label = optional_arg(call, "label") ? arg_string(call, "label")
                                                  : call.caller.window_label;
  Window* window = host.window(label);
  if (!window) throw CommandError("window not found");
  return *window;
}

// Ignores any label argument, so commands built on this act on the window the call came from and
// on no other.
Window& calling_window(Host& host, const Call& call) {
  Window* window = host.window(call.caller.window_label);
  if (!window) throw CommandError("window not found");
  return *window;
}

Service window_service() {
  Service s;
  s.name = "window";
  s.commands["minimize"] = quick([](Host& host, Call& call) {
    target_window(host, call).minimize();
    call.reply->ok(nullptr);
  });
  s.commands["toggle_maximize"] = quick([](Host& host, Call& call) {
    target_window(host, call).toggle_maximize();
    call.reply->ok(nullptr);
  });
  s.commands["close"] = quick([](Host& host, Call& call) {
    // Answer first: closing the last window ends the run.
    Window& window = target_window(host, call);
    // The window is looked up before this answer, so an unknown label throws first and the call
    // does not get both a success and a failure.
    call.reply->ok(nullptr);
    window.close();
  });
  s.commands["hold_close"] = quick([](Host& host, Call& call) {
    target_window(host, call).hold_close();
    call.reply->ok(nullptr);
  });
  s.commands["start_dragging"] = quick([](Host& host, Call& call) {
    calling_window(host, call).start_dragging();
    call.reply->ok(nullptr);
  });
  s.commands["internal_toggle_maximize"] = quick([](Host& host, Call& call) {
    calling_window(host, call).toggle_maximize();
    call.reply->ok(nullptr);
  });
  s.page_scripts.push_back(drag_region_script());
  return s;
}

Service event_service() {
  Service s;
  s.name = "event";
  s.commands["emit"] = quick([](Host& host, Call& call) {
    std::string event = event_arg(call);
    host.emit(event, payload_arg(call), EventTarget{});
    call.reply->ok(nullptr);
  });
  s.commands["emit_to"] = quick([](Host& host, Call& call) {
    EventTarget target = target_arg(call);
    std::string event = event_arg(call);
    host.emit(event, payload_arg(call), target);
    call.reply->ok(nullptr);
  });
  return s;
}

Service resources_service() {
  Service s;
  s.name = "resources";
  s.commands["close"] = quick([](Host& host, Call& call) {
    std::uint32_t rid = u32_arg(call, "rid");
    // A false result means no such resource was open, and the page gets an error naming the id
    // instead of a silent success.
    if (!host.resources().close(rid))
      throw CommandError("unknown resource id " + std::to_string(rid));
    call.reply->ok(nullptr);
  });
  return s;
}

// A service with a name and no commands. Dispatch finds it, so an admitted call to it fails with a
// command not found text and not with the plugin not found one.
Service named(const char* name) {
  Service s;
  s.name = name;
  return s;
}

}  // namespace

// These getters report the WebKit library loaded at run time, which can be newer than the headers
// the host was compiled against.
std::string framework_version() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// The handlers keep a reference to the registry, so it must outlive the service and every copy of
// these handlers. Listeners are filed under the page id of the caller, not under anything the page
// sends.
void add_listener_commands(Service& event_service, EventRegistry& registry) {
  event_service.commands["listen"] = quick([&registry](Host&, Call& call) {
    std::string event = event_arg(call);
    EventTarget target = target_arg(call);
    std::uint32_t handler = u32_arg(call, "handler");
    // The answer is the listener's id, which the page hands back as eventId to unlisten.
    call.reply->ok(registry.listen(call.caller.page_id, event, std::move(target), handler));
  });
  event_service.commands["unlisten"] = quick([&registry](Host&, Call& call) {
    // Called for its check alone: a bad event name fails the call, while the removal goes by page
    // and id. An id that matches nothing is still answered with null.
    event_arg(call);
    registry.unlisten(call.caller.page_id, u32_arg(call, "eventId"));
    call.reply->ok(nullptr);
  });
}

// The order matters to the pages, since each service's page scripts are installed in list order.
std::vector<Service> make_builtin_services() {
  std::vector<Service> out;
  out.push_back(named("path"));
  out.push_back(event_service());
  out.push_back(window_service());
  out.push_back(named("webview"));
  out.push_back(app_service());
  out.push_back(resources_service());
  out.push_back(named("image"));
  out.push_back(named("menu"));
  return out;
}

}  // namespace tsl
