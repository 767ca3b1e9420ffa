// The table of the built frontend, generated at build time.
#pragma once

#include <span>

#include "assets/asset_table.h"

namespace tsl {

std::span<const EmbeddedAsset> embedded_assets();

}  // namespace tsl
