/*
 * Recognises a Windows update package by its leading bytes and builds the names and command lines
 * used to run its installer. Everything here works on strings and bytes and starts no process.
 * Both command builders put the process arguments through quote_windows_arg but append the extra
 * installer arguments exactly as given.
 */
#include "updater/windows_package.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tsl::updater {

namespace {

// The size test comes first, so data shorter than the signature is no match and is not read past
// its end.
bool starts_with(const Bytes& data, std::initializer_list<std::uint8_t> magic) {
  return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
}

}  // namespace

PackageKind detect_package_kind(const Bytes& data) {
  if (starts_with(data, {'P', 'K', 0x03, 0x04}) || starts_with(data, {'P', 'K', 0x05, 0x06}) ||
      starts_with(data, {'P', 'K', 0x07, 0x08}))
    return PackageKind::Zip;
  if (starts_with(data, {'M', 'Z'})) return PackageKind::Executable;
  // Compound File Binary, the container of MSI packages.
  if (starts_with(data, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageKind::Msi;
  return PackageKind::Unknown;
}

std::string installer_folder_name(std::string_view product, std::string_view version, std::string_view random) {
  return std::string(product) + "-" + std::string(version) + "-updater-" + std::string(random);
}

std::string random_folder_suffix() {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // sodium_init may be called repeatedly: it answers 1 when already initialised, so only a
  // negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("failed to create temporary directory");
  std::string out;
  // randombytes_uniform picks among the 62 characters without the bias a plain remainder would
  // bring.
  for (int i = 0; i < 6; ++i)
    out += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
  return out;
}

std::string installer_file_name(std::string_view product, std::string_view version, PackageKind kind) {
  return std::string(product) + "-" + std::string(version) + "-installer" +
         (kind == PackageKind::Msi ? ".msi" : ".exe");
}

std::string quote_windows_arg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  // Backslashes are literal except before a quote, where they are doubled.
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The run before a quote is doubled, and one more backslash escapes the quote itself: two
      // backslashes and a quote become five and a quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // A trailing run stands before the closing quote, so it is doubled to keep that quote from being
  // escaped.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string escape_msi_property(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '"') out += '"';  // a quote inside a property value is doubled
    out += c;
  }
  return out;
}

// Adds no quoting, so callers quote first. Leading empty items would disappear without a
// separator, but quoting has already turned those into "".
std::string join_args(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

std::vector<std::string> executable_installer_args(InstallMode mode, const std::vector<std::string>& process_args,
                                                   const std::vector<std::string>& extra_args) {
  std::vector<std::string> args;
  switch (mode) {
    case InstallMode::Passive: args = {"/P", "/R"}; break;
    case InstallMode::Quiet: args = {"/S", "/R"}; break;
    // This mode adds no switch of its own, so the list starts with /UPDATE.
    case InstallMode::BasicUi: break;
  }
  args.push_back("/UPDATE");
  args.push_back("/ARGS");
  for (const auto& a : process_args) args.push_back(quote_windows_arg(a));
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  return args;
}

CommandLine msiexec_command(const std::optional<std::string>& system_root, std::string_view package_path,
                            InstallMode mode, const std::vector<std::string>& extra_args,
                            const std::vector<std::string>& process_args) {
  CommandLine cmd;
  // The full path avoids a search for the program; the bare name depends on one.
  cmd.program = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  cmd.args.push_back("/i");
  cmd.args.push_back(quote_windows_arg(package_path));
  switch (mode) {
    case InstallMode::Passive: cmd.args.push_back("/passive"); break;
    case InstallMode::BasicUi: cmd.args.push_back("/qb+"); break;
    case InstallMode::Quiet: cmd.args.push_back("/quiet"); break;
  }
  cmd.args.push_back("/promptrestart");
  cmd.args.insert(cmd.args.end(), extra_args.begin(), extra_args.end());
  cmd.args.push_back("AUTOLAUNCHAPP=True");
  std::vector<std::string> quoted;
  for (const auto& a : process_args) quoted.push_back(quote_windows_arg(a));
  // Quoting happens twice, once for the relaunched program and once for the property value. The
  // argument a b becomes "a b", its quotes are doubled to ""a b"", and the result is
  // LAUNCHAPPARGS="""a b""".
  cmd.args.push_back("LAUNCHAPPARGS=\"" + escape_msi_property(join_args(quoted)) + "\"");
  return cmd;
}

}  // namespace tsl::updater
