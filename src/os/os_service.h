#pragma once

#include "core/service.h"

namespace tsl {

Service make_os_service();

}  // namespace tsl
