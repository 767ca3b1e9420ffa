// The base-directory codes that the page names folders by.
#pragma once

#include <filesystem>
#include <optional>

namespace tsl {

enum class BaseDirectory {
  Audio = 1,
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Document = 6,
  Download = 7,
  Picture = 8,
  Public = 9,
  Video = 10,
  Resource = 11,
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppCache = 16,
  AppLog = 17,
  Desktop = 18,
  Executable = 19,
  Font = 20,
  Home = 21,
  Runtime = 22,
  Template = 23,
};

bool is_base_directory_code(long long code);

// The folder of a code on this system; empty when the user has none (an
// unset XDG user folder). The application codes 13 to 17 always resolve.
std::optional<std::filesystem::path> base_directory_path(BaseDirectory dir);

}  // namespace tsl
