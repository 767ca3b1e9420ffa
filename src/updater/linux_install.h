// Installing an update on Linux: the package is the new executable.
#pragma once

#include <filesystem>

#include "core/types.h"

namespace tsl::updater {

bool is_elf(const Bytes& data);

// The running executable's path (what /proc/self/exe names).
std::filesystem::path current_executable();

// Writes the package beside `executable` and renames it over it, so that the
// file is either the old or the new program, never a mix. Anything but an
// ELF file fails with "invalid updater binary format"; the executable is
// left unchanged on every failure.
void install_executable(const Bytes& package, const std::filesystem::path& executable);
// The same for a package kept in a file.
void install_executable_file(const std::filesystem::path& package, const std::filesystem::path& executable);

}  // namespace tsl::updater
