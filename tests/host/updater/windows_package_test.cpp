// Windows package handling, kept portable: kinds, names and installer
// command lines.
#include <gtest/gtest.h>

#include "updater/windows_package.h"

namespace tsl::updater {
namespace {

// How a Windows program splits its command line into arguments.
std::vector<std::string> split_windows_command_line(const std::string& line) {
  // Blanks separate arguments, backslashes count only before a quote, and quotes toggle a mode in
  // which blanks belong to the argument. The tests below use this to undo the quoting and compare
  // the result with the original arguments.
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Checked after the blanks are skipped, so an empty line or trailing blanks add no argument.
    if (i == n) return args;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t k = 0;
        while (i < n && line[i] == '\\') ++k, ++i;
        // Before a quote, each pair of backslashes stands for one, and an odd one left over makes
        // the quote literal: five and a quote give two backslashes and a quote. After an even run
        // the quote stays unread, and the next round treats it as a delimiter.
        if (i < n && line[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) arg += '"', ++i;
        } else {
          arg.append(k, '\\');
        }
      } else if (line[i] == '"') {
        // Inside quotes a doubled quote is one literal quote and the quoted mode goes on. Outside,
        // the first of the two opens the mode and the second can close it, which is how an empty
        // argument is written.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // Pushed even when empty, so "" on the line counts as an argument.
    args.push_back(arg);
  }
}

TEST(WindowsPackage, MsiexecForAnApplicationStartedWithoutArguments) {
  CommandLine cmd = msiexec_command(std::string("C:\\Windows"), "C:\\Temp\\app-0.0.4-updater-aB3dE9\\app-0.0.4-installer.msi",
                                    InstallMode::Passive, {}, {});
  EXPECT_EQ(cmd.program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"/i", "C:\\Temp\\app-0.0.4-updater-aB3dE9\\app-0.0.4-installer.msi",
                                                "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                                                "LAUNCHAPPARGS=\"\""}));

  // Without a Windows directory the program is the bare name.
  EXPECT_EQ(msiexec_command(std::nullopt, "p.msi", InstallMode::Passive, {}, {}).program, "msiexec.exe");
  EXPECT_EQ(msiexec_command(std::nullopt, "p.msi", InstallMode::BasicUi, {}, {}).args[2], "/qb+");
  // Extra installer arguments land after the restart switch and before the two properties, which
  // stay last.
  EXPECT_EQ(msiexec_command(std::nullopt, "p.msi", InstallMode::Quiet, {"/l*v", "log.txt"}, {}).args,
            (std::vector<std::string>{"/i", "p.msi", "/quiet", "/promptrestart", "/l*v", "log.txt",
                                      "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));
}

TEST(WindowsPackage, EachProcessArgumentReachesTheRelaunchedApplicationWhole) {
  // Each entry strains the quoting differently: the path with spaces ends in a backslash that must
  // not escape its closing quote, and the empty string and the tab vanish unless quoted.
  const std::vector<std::string> process_args = {
      "tessolane-auth://callback?token=a+b", "two words", "", "say \"hi\"", "C:\\path with space\\",
      "trailing\\", "back\\\\\"slash", "--flag=a b", "\t"};

  CommandLine cmd = msiexec_command(std::nullopt, "p.msi", InstallMode::Passive, {}, process_args);
  const std::string& property = cmd.args.back();
  const std::string prefix = "LAUNCHAPPARGS=\"";
  ASSERT_EQ(property.rfind(prefix, 0), 0u);
  ASSERT_EQ(property.back(), '"');
  // Inside the property value a quote is written twice.
  std::string value;
  // Stops before the closing quote, so looking one character ahead stays inside the string.
  for (size_t i = prefix.size(); i + 1 < property.size(); ++i) {
    if (property[i] == '"') {
      ASSERT_EQ(property[i + 1], '"') << "lone quote ends the property early";
      ++i;
    }
    value += property[i];
  }
  EXPECT_EQ(split_windows_command_line(value), process_args);

  std::vector<std::string> nsis = executable_installer_args(InstallMode::Passive, process_args, {});
  // Passive mode puts four switches first, /P /R /UPDATE /ARGS; with no extra arguments, the rest
  // belongs to the application.
  std::vector<std::string> relaunch(nsis.begin() + 4, nsis.end());
  EXPECT_EQ(split_windows_command_line(join_args(relaunch)), process_args);
}

TEST(WindowsPackage, ExecutableInstallerArguments) {
  const std::vector<std::string> process = {"--x"}, extra = {"/D=C:\\Apps"};
  EXPECT_EQ(executable_installer_args(InstallMode::Passive, process, extra),
            (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--x", "/D=C:\\Apps"}));
  EXPECT_EQ(executable_installer_args(InstallMode::Quiet, process, extra),
            (std::vector<std::string>{"/S", "/R", "/UPDATE", "/ARGS", "--x", "/D=C:\\Apps"}));
  // Basic UI gets neither a mode switch nor /R, and /ARGS stays even when nothing follows it.
  EXPECT_EQ(executable_installer_args(InstallMode::BasicUi, {}, {}), (std::vector<std::string>{"/UPDATE", "/ARGS"}));
  EXPECT_EQ(join_args({"/P", "/R", "/UPDATE"}), "/P /R /UPDATE");
}

TEST(WindowsPackage, KindByContent) {
  struct Case {
    Bytes data;
    PackageKind kind;
  } cases[] = {
      {{'P', 'K', 3, 4, 20, 0}, PackageKind::Zip},
      {{'P', 'K', 5, 6}, PackageKind::Zip},  // an empty archive
      {{'M', 'Z', 0x90, 0}, PackageKind::Executable},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}, PackageKind::Msi},
      {{0xD0, 0xCF, 0x11, 0xE0}, PackageKind::Unknown},  // cut short
      {{0x7F, 'E', 'L', 'F'}, PackageKind::Unknown},
      {{'P', 'K'}, PackageKind::Unknown},
      {{}, PackageKind::Unknown},
  };
  // Short and empty inputs must come out as Unknown; the bytes are printed because all cases share
  // this line.
  for (const Case& c : cases) EXPECT_EQ(detect_package_kind(c.data), c.kind) << ::testing::PrintToString(c.data);
}

TEST(WindowsPackage, TemporaryNames) {
  EXPECT_EQ(installer_folder_name("Tessolane Screenwriting", "0.0.4", "aB3dE9"),
            "Tessolane Screenwriting-0.0.4-updater-aB3dE9");
  EXPECT_EQ(installer_file_name("Tessolane Screenwriting", "0.0.4", PackageKind::Msi),
            "Tessolane Screenwriting-0.0.4-installer.msi");
  EXPECT_EQ(installer_file_name("Tessolane Screenwriting", "0.0.4", PackageKind::Executable),
            "Tessolane Screenwriting-0.0.4-installer.exe");
  std::string a = random_folder_suffix(), b = random_folder_suffix();
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  // Six characters out of 62 give about 57 billion names, so a chance match is negligible if they
  // are drawn evenly.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tsl::updater
