/*
 * Gathers facts about the running system and turns them into a script for the page.
 * `current_os_info` combines fixed Linux values with a version looked up in files and an
 * architecture mostly settled at build time, and `os_info_script` serializes the result. The
 * parsers for os-release text and locale names take plain strings, so they touch no system state.
 */
#include "os/os_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tsl {

namespace {


// A file that cannot be opened reads as an empty string, which the version parser treats as having
// no version.
std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string system_version() {
  // The first file that yields a version wins; the kernel release is used only when neither does.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
    if (auto version = os_release_version(read_file(path))) return *version;
  utsname names{};
  return uname(&names) == 0 ? names.release : "unknown";
}

}  // namespace

std::optional<std::string> os_release_version(const std::string& os_release) {
  std::istringstream lines(os_release);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("VERSION_ID=")) continue;
    // 11 is the length of `VERSION_ID=`. For `VERSION_ID="22.04"` the value is 7 characters with
    // its quotes, and the 5 inside them are kept.
    std::string value = line.substr(11);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> locale_tag(const std::string& posix_name) {
  // Cuts the encoding and modifier: "de_DE@euro" becomes "de_DE", and "C.UTF-8" becomes "C", which
  // has no tag.
  std::string name = posix_name.substr(0, posix_name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

std::string hostname() {
  char buffer[256] = {};
  // The last byte stays zero, so the name is terminated even if it fills the other 255.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

// The build target decides, so a 32-bit x86 build reports "x86" on a 64-bit kernel too.
std::string machine_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  utsname names{};
  return uname(&names) == 0 ? names.machine : "unknown";
#endif
}

OsInfo current_os_info() {
  return OsInfo{"\n", "linux", "linux", "unix", system_version(), machine_arch(), ""};
}

std::string os_info_script(const OsInfo& info) {
  Json value = {{"eol", info.eol},         {"os_type", info.os_type},
                {"platform", info.platform}, {"family", info.family},
                {"version", info.version}, {"arch", info.arch},
                {"exe_extension", info.exe_extension}};
  // The JSON is pure ASCII, and invalid UTF-8 is replaced instead of throwing.
  return "Object.defineProperty(window, \"__HOST_OS_INFO__\", {value: Object.freeze(" +
         value.dump(-1, ' ', true, Json::error_handler_t::replace) +
         "), writable: false, configurable: false});\n";
}

}  // namespace tsl
