#pragma once

#include "core/service.h"

namespace tsl {

// plugin:fs: folders and files under the base directories, every path
// judged by the permission set's file scope before it is touched.
Service make_fs_service();

}  // namespace tsl
