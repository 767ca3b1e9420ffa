// How the file service reads the path texts the page sends: a path or a
// file: URL, never with a ".." component.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tsl {

enum class PathRefusal {
  Traversal,     // a ".." component
  NotAFilePath,  // a file: URL naming another host
  NulCharacter,  // would be cut short by the system
};

struct PagePath {
  std::filesystem::path path;
  std::optional<PathRefusal> refusal;
};

PagePath parse_page_path(std::string_view text);

bool has_parent_component(std::string_view path_text);

}  // namespace tsl
