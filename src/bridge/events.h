// Event listeners of the pages and who receives an emitted event.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/types.h"

namespace tsl {

// ASCII letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(const std::string& name);

// A target as the page writes it: an object with `kind` (and `label` for the
// labelled kinds), a plain text (AnyLabel), or null (Any). None when invalid.
std::optional<EventTarget> parse_event_target(const Json& value);

// Whether a listener registered for `listener` hears an event sent to `emitted`.
bool target_matches(const EventTarget& listener, const EventTarget& emitted);

struct Delivery {
  std::uint64_t page;
  std::uint32_t handler;   // the page-side callback
  std::uint32_t event_id;  // the listener's id
};

class EventRegistry {
 public:
  // Ids are unique within the run and grow, so id order is listen order.
  std::uint32_t listen(std::uint64_t page, const std::string& event, EventTarget target,
                       std::uint32_t handler);
  // Removes the page's listener with that id; false when there is none.
  bool unlisten(std::uint64_t page, std::uint32_t event_id);
  void clear_page(std::uint64_t page);
  // Matching listeners in event-id order.
  std::vector<Delivery> deliveries(const std::string& event, const EventTarget& target) const;

 private:
  struct Listener {
    std::uint32_t id;
    std::uint64_t page;
    std::string event;
    EventTarget target;
    std::uint32_t handler;
  };
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;  // in id order
};

}  // namespace tsl
