#include "dialog/dialog_service.h"

namespace tsl {

Service make_dialog_service() {
  Service service;
  service.name = "dialog";
  return service;
}

}  // namespace tsl
