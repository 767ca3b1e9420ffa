#include "deep_link/deep_link_service.h"

namespace tsl {

Service make_deep_link_service() {
  Service service;
  service.name = "deep-link";
  return service;
}

}  // namespace tsl
