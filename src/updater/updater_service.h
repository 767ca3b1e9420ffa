#pragma once

#include "core/service.h"

namespace tsl {

Service make_updater_service();

}  // namespace tsl
