#pragma once

#include "core/service.h"

namespace tsl {

Service make_shell_service();

}  // namespace tsl
