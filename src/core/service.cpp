/*
 * Keeps services in the order they were added; adding a name again moves it to the end, and a
 * pointer from find holds until the next add.
 */
#include "core/service.h"

#include <algorithm>

namespace tsl {

void ServiceList::add(Service service) {
  std::erase_if(services_, [&](const Service& s) { return s.name == service.name; });
  services_.push_back(std::move(service));
}

Service* ServiceList::find(const std::string& name) {
  auto it = std::find_if(services_.begin(), services_.end(),
                         [&](const Service& s) { return s.name == name; });
  return it == services_.end() ? nullptr : &*it;
}

}  // namespace tsl
