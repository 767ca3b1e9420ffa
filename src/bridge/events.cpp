/*
 * Keeps the list of page listeners and picks the ones an emitted event reaches. A page's target is
 * parsed once into an EventTarget; listen stores it, and deliveries compares it with the emitted
 * target through target_matches. One mutex guards the list and the id counter, so the registry may
 * be used from several threads.
 */
#include "bridge/events.h"

#include <algorithm>

namespace tsl {

namespace {

bool has_label(EventTarget::Kind kind) {
  using K = EventTarget::Kind;
  return kind == K::AnyLabel || kind == K::Window || kind == K::Webview || kind == K::WebviewWindow;
}

}  // namespace

bool is_valid_event_name(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// The text "main" becomes AnyLabel with label "main". An object of kind Any or App has any label
// it carries ignored, while the other kinds are invalid without a text label.
std::optional<EventTarget> parse_event_target(const Json& value) {
  using K = EventTarget::Kind;
  if (value.is_null()) return EventTarget{K::Any, {}};
  if (value.is_string()) return EventTarget{K::AnyLabel, value.get<std::string>()};
  if (!value.is_object()) return std::nullopt;
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return std::nullopt;
  static const std::pair<const char*, K> kinds[] = {
      {"Any", K::Any},         {"AnyLabel", K::AnyLabel}, {"App", K::App},
      {"Window", K::Window},   {"Webview", K::Webview},   {"WebviewWindow", K::WebviewWindow},
  };
  for (const auto& [name, k] : kinds) {
    if (*kind != name) continue;
    EventTarget target{k, {}};
    if (has_label(k)) {
      auto label = value.find("label");
      if (label == value.end() || !label->is_string()) return std::nullopt;
      target.label = label->get<std::string>();
    }
    return target;
  }
  return std::nullopt;
}

// Any on either side matches everything, and App otherwise matches just App. Labelled kinds need
// equal labels and then equal kinds, unless one is AnyLabel: Window "main" hears AnyLabel "main"
// but not Webview "main".
bool target_matches(const EventTarget& listener, const EventTarget& emitted) {
  using K = EventTarget::Kind;
  if (listener.kind == K::Any || emitted.kind == K::Any) return true;
  if (listener.kind == K::App || emitted.kind == K::App) return listener.kind == emitted.kind;
  // Both carry labels from here on.
  if (listener.label != emitted.label) return false;
  return listener.kind == emitted.kind || listener.kind == K::AnyLabel ||
         emitted.kind == K::AnyLabel;
}

std::uint32_t EventRegistry::listen(std::uint64_t page, const std::string& event,
                                    EventTarget target, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_id_++;
  // Ids are handed out under the same lock as the append, which keeps the list in id order without
  // sorting.
  listeners_.push_back({id, page, event, std::move(target), handler});
  return id;
}

// The page must match as well as the id, so one page cannot remove another's listener by guessing
// a number.
bool EventRegistry::unlisten(std::uint64_t page, std::uint32_t event_id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(listeners_,
                       [&](const Listener& l) { return l.id == event_id && l.page == page; }) > 0;
}

// Drops every listener of the page at once, so that later events are not addressed to callbacks
// that are gone.
void EventRegistry::clear_page(std::uint64_t page) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.page == page; });
}

// Returns copies, so the caller can run the deliveries without holding the lock. A listener
// removed after this returns is still in that result.
std::vector<Delivery> EventRegistry::deliveries(const std::string& event,
                                                const EventTarget& target) const {
  std::lock_guard lock(mutex_);
  std::vector<Delivery> out;
  for (const auto& l : listeners_)
    if (l.event == event && target_matches(l.target, target))
      out.push_back({l.page, l.handler, l.id});
  return out;
}

}  // namespace tsl
