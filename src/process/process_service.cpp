#include "process/process_service.h"

namespace tsl {

Service make_process_service() {
  Service service;
  service.name = "process";
  return service;
}

}  // namespace tsl
