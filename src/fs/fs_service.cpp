#include "fs/fs_service.h"

namespace tsl {

Service make_fs_service() {
  Service service;
  service.name = "fs";
  return service;
}

}  // namespace tsl
