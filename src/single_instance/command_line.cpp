/*
 * Reads the arguments and the working directory from the system itself, so callers need no argv,
 * and returns them as valid UTF-8.
 */
#include "single_instance/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "url/percent_encode.h"

namespace tsl {

std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments survive and
  // the last NUL adds none.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(to_valid_utf8(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

std::string current_dir_text() {
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // The buffer doubles from 256 bytes up to 2 MiB before giving up.
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  buf.resize(buf.find('\0'));
  return is_valid_utf8(buf) ? buf : "";
}

}  // namespace tsl
