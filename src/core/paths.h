// Where the application keeps its data on this platform.
#pragma once

#include <filesystem>

namespace tsl {

// $XDG_DATA_HOME/tessolane-screenwriting, or ~/.local/share/... without it.
std::filesystem::path app_data_dir();

// $XDG_RUNTIME_DIR, or a 0700 folder under the temporary folder named with
// the user id when that is unset. Throws std::runtime_error when that folder
// cannot be made or belongs to someone else (it is then never used).
std::filesystem::path runtime_dir();

}  // namespace tsl
