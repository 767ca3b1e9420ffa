#pragma once

#include "core/service.h"

namespace tsl {

Service make_deep_link_service();

}  // namespace tsl
