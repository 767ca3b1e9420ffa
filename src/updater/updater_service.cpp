#include "updater/updater_service.h"

namespace tsl {

Service make_updater_service() {
  Service service;
  service.name = "updater";
  return service;
}

}  // namespace tsl
