#include "shell/shell_service.h"

namespace tsl {

Service make_shell_service() {
  Service service;
  service.name = "shell";
  return service;
}

}  // namespace tsl
