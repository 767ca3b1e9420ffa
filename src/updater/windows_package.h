// Windows update packages: what kind a package is, where its installer is
// written, and the command line the installer is started with. Kept
// portable so that it is built and tested on every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "updater/updater_settings.h"

namespace tsl::updater {

enum class PackageKind { Zip, Executable, Msi, Unknown };

PackageKind detect_package_kind(const Bytes& data);

// "<product>-<version>-updater-<random>", random being six characters.
std::string installer_folder_name(std::string_view product, std::string_view version, std::string_view random);
std::string random_folder_suffix();
// "<product>-<version>-installer.exe" or ".msi".
std::string installer_file_name(std::string_view product, std::string_view version, PackageKind kind);

// One argument quoted for a Windows command line, so that the standard
// command-line parser gives it back unchanged.
std::string quote_windows_arg(std::string_view arg);
// A text placed inside a double-quoted MSI property value.
std::string escape_msi_property(std::string_view value);
std::string join_args(const std::vector<std::string>& args);

// Arguments of an executable installer: mode switches, "/UPDATE", "/ARGS",
// this process's arguments, then the extra installer arguments.
std::vector<std::string> executable_installer_args(InstallMode mode, const std::vector<std::string>& process_args,
                                                   const std::vector<std::string>& extra_args);

struct CommandLine {
  std::string program;
  std::vector<std::string> args;
};

// msiexec under <system_root>\System32 (bare "msiexec.exe" without a system
// root) installing the package, relaunching the application with
// process_args afterwards.
CommandLine msiexec_command(const std::optional<std::string>& system_root, std::string_view package_path,
                            InstallMode mode, const std::vector<std::string>& extra_args,
                            const std::vector<std::string>& process_args);

}  // namespace tsl::updater
