#pragma once

#include "core/service.h"

namespace tsl {

Service make_dialog_service();

}  // namespace tsl
