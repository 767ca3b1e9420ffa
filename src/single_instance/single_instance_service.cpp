#include "single_instance/single_instance_service.h"

namespace tsl {

Service make_single_instance_service(SecondInstanceCallback) {
  Service service;
  service.name = "single-instance";
  return service;
}

}  // namespace tsl
