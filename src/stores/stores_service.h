#pragma once

#include "core/service.h"

namespace tsl {

Service make_store_service();

}  // namespace tsl
