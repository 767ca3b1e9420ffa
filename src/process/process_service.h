#pragma once

#include "core/service.h"

namespace tsl {

Service make_process_service();

}  // namespace tsl
