// The default window icon, drawn at start-up rather than stored.
#pragma once

#include "core/types.h"

namespace tsl {

inline constexpr int kDefaultIconSize = 512;

// kDefaultIconSize squared RGBA pixels, rows top to bottom.
Bytes make_default_icon();

}  // namespace tsl
