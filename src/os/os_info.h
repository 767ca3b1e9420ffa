// Facts about the operating system the host runs on.
#pragma once

#include <optional>
#include <string>

#include "core/types.h"

namespace tsl {

struct OsInfo {
  std::string eol;
  std::string os_type;
  std::string platform;
  std::string family;
  std::string version;
  std::string arch;
  std::string exe_extension;
};

OsInfo current_os_info();

// The processor architecture as the platform key names it ("x86_64").
std::string machine_arch();

// The distribution's VERSION_ID from os-release text; none when absent.
std::optional<std::string> os_release_version(const std::string& os_release);

// A BCP 47 tag from a POSIX locale name ("en_US.UTF-8" -> "en-US"); none for
// "C" and "POSIX".
std::optional<std::string> locale_tag(const std::string& posix_name);

std::string hostname();

// The page script that defines `__HOST_OS_INFO__`.
std::string os_info_script(const OsInfo& info);

}  // namespace tsl
