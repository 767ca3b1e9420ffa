#include "stores/stores_service.h"

namespace tsl {

Service make_store_service() {
  Service service;
  service.name = "store";
  return service;
}

}  // namespace tsl
