#pragma once

#include "core/service.h"

namespace tsl {

// plugin:store: key-value store files under the application data directory,
// one open store per path, saved on request, 100 ms after the last change
// and at the end of the run.
Service make_store_service();

}  // namespace tsl
