// This process's own command line and working directory, as text.
#pragma once

#include <string>
#include <vector>

namespace tsl {

// The arguments as the process was started (program path first), each
// decoded with replacement characters where it is not valid UTF-8.
std::vector<std::string> own_command_line();

// The working directory, or "" when it cannot be read or is not valid UTF-8.
std::string current_dir_text();

}  // namespace tsl
