#include "os/os_service.h"

namespace tsl {

Service make_os_service() {
  Service service;
  service.name = "os";
  return service;
}

}  // namespace tsl
