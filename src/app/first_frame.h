// The window's first frame in the splash's colour. Decided before the page
// has loaded, from the build's first-frame table (the splash colour of every
// theme colour, the default theme, where the device keeps its sign-in theme)
// and the sign-in theme that the device's application store holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/context.h"
#include "core/types.h"
#include "stores/store_file.h"

namespace tsl {

struct FirstFrame {
  std::string colour;  // "#rgb" or "#rrggbb"; empty without a usable table
  Json theme;          // the stored sign-in theme, handed to the page; null when none is kept
};

// Where the frontend build puts the table among the embedded assets.
inline constexpr std::string_view kFirstFrameTableKey = "/first-frame.json";
// The application store holds a handful of short entries; a larger file is
// not read on the way to the first frame.
inline constexpr std::uintmax_t kFirstFrameStoreLimit = 256 * 1024;

// Pure: the table as the build wrote it, and the application store's entries
// (null when there are none to read).
FirstFrame choose_first_frame(const Json& table, const StoreEntries* app_store);

// Reads the table from the assets and the store file under `data_dir`; a
// part that is missing or cannot be read counts as absent. Never throws.
FirstFrame read_first_frame(const AppContext& context, const std::filesystem::path& data_dir);

// A page script that defines `__HOST_FIRST_THEME__`; empty for a null theme.
std::string first_theme_script(const Json& theme);

}  // namespace tsl
