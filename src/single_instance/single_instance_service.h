#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/service.h"

namespace tsl {

// Called in the first instance with the arguments and working directory of
// every later launch.
using SecondInstanceCallback =
    std::function<void(Host&, const std::vector<std::string>& args, const std::string& cwd)>;

Service make_single_instance_service(SecondInstanceCallback callback);

}  // namespace tsl
