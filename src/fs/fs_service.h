#pragma once

#include "core/service.h"

namespace tsl {

Service make_fs_service();

}  // namespace tsl
