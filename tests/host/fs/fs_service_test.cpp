/*
 * Sends commands to the file service on a temporary data home, then compares the answers, down to
 * their error texts, and what is left on disk. The fixture offers two ways in: call passes its
 * arguments as JSON, while write passes the content as a raw body with the path percent-encoded in
 * a header. A baseDir option resolves a relative path against the data directory, and the
 * permission set made for that directory refuses paths outside it until a file is picked. The last
 * test forks writers that die midway and then runs the service's setup by hand, to see which
 * temporary files it removes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "fs/base_dirs.h"
#include "fs/file_ops.h"
#include "fs/fs_service.h"
#include "stores/test_host.h"
#include "url/percent_encode.h"

namespace tsl {
namespace {

namespace stdfs = std::filesystem;
using test::bytes_of;
using test::invoke;
using test::read_text;
using test::write_text;

class FsServiceTest : public ::testing::Test {
 protected:
  test::TempDataHome home;
  // Members are built in the order they are declared: home gives the folder's path, make_data_dir
  // puts it on disk, and host takes its permission set from data. Moving one would use another
  // before it is constructed.
  stdfs::path data = make_data_dir();
  test::TestHost host{make_permission_set(data)};
  Service service = make_fs_service();

  stdfs::path make_data_dir() {
    stdfs::create_directories(home.data_dir());
    return home.data_dir();
  }

  test::Answer call(const std::string& command, Json args) {
    return invoke(host, service, command, std::move(args));
  }
  // Options are passed as text rather than Json so that a test can send something that does not
  // parse. An empty string sends no options header at all.
  test::Answer write(const std::string& path, std::string_view content, const std::string& options = "",
                     const std::string& command = "write_file") {
    std::map<std::string, std::string> headers{{"path", percent_encode(path, EncodeSet::Component)}};
    if (!options.empty()) headers["options"] = options;
    return test::invoke_raw(host, service, command, bytes_of(content), headers);
  }
  // Errors name the resolved path, so callers pass the full path here even when the command was
  // given a relative one.
  std::string failure(const std::string& what, const stdfs::path& path, const std::string& error) {
    return what + ": " + path.string() + " with error: " + error;
  }
};

constexpr const char* kNotFound = "No such file or directory (os error 2)";
constexpr const char* kExists = "File exists (os error 17)";

TEST_F(FsServiceTest, AppConfigAndAppDataNameOneFolder) {
  // All four codes lead to the data directory, which is why the tests can write with 13 and read
  // the same file back with 14.
  for (int code : {13, 14, 15, 16})
    EXPECT_EQ(base_directory_path(static_cast<BaseDirectory>(code)), data) << code;
  EXPECT_EQ(base_directory_path(BaseDirectory::AppLog), data / "logs");
  EXPECT_EQ(base_directory_path(BaseDirectory::Data), home.root() / "data");

  ASSERT_TRUE(call("mkdir", {{"path", "u1/scripts"}, {"options", {{"baseDir", 14}, {"recursive", true}}}}).ok());
  // The length is given because the text holds a zero byte: 6 + 1 + 1 + 6 = 14. With the 0xff
  // byte, which is not valid UTF-8, it shows that content passes through as raw bytes.
  const std::string content("script\0\xff bytes", 14);
  ASSERT_TRUE(write("u1/scripts/abc.tslnx", content, R"({"baseDir":13})").ok());
  auto read = call("read_file", {{"path", "u1/scripts/abc.tslnx"}, {"options", {{"baseDir", 14}}}});
  ASSERT_EQ(read.kind, test::Answer::Kind::Bytes) << read.error();
  EXPECT_EQ(read.bytes, bytes_of(content));

  // A JSON array of numbers is a body too.
  CallArgs args;
  // 104 and 105 are the bytes of "hi". The %2F in the path header below must be decoded to a slash
  // for the file to land in u1.
  args.json = Json::array({104, 105});
  args.headers = {{"path", "u1%2Fnote.txt"}, {"options", R"({"baseDir":13})"}};
  ASSERT_TRUE(test::start(host, service, "write_text_file", args)->wait().ok());
  EXPECT_EQ(read_text(data / "u1" / "note.txt"), "hi");
}

TEST_F(FsServiceTest, MissingFoldersAndFilesFailWithTheSystemText) {
  EXPECT_EQ(write("nope/x.tslnx", "x", R"({"baseDir":13})").error(),
            failure("failed to open file at path", data / "nope" / "x.tslnx", kNotFound));
  EXPECT_FALSE(stdfs::exists(data / "nope"));  // nothing made above the file

  // With recursive, a folder that already exists counts as success, so the same call passes twice.
  // Without it, the existing folder and the missing parent below are both errors.
  EXPECT_TRUE(call("mkdir", {{"path", "u1"}, {"options", {{"baseDir", 14}, {"recursive", true}}}}).ok());
  EXPECT_TRUE(call("mkdir", {{"path", "u1"}, {"options", {{"baseDir", 14}, {"recursive", true}}}}).ok());
  EXPECT_EQ(call("mkdir", {{"path", "u1"}, {"options", {{"baseDir", 14}}}}).error(),
            failure("failed to create directory at path", data / "u1", kExists));
  EXPECT_EQ(call("mkdir", {{"path", "a/b"}, {"options", {{"baseDir", 14}}}}).error(),
            failure("failed to create directory at path", data / "a" / "b", kNotFound));

  EXPECT_EQ(call("read_file", {{"path", "u1/none"}, {"options", {{"baseDir", 14}}}}).error(),
            failure("failed to open file at path", data / "u1" / "none", kNotFound));
  // Linux lets a folder be opened for reading and fails only at the read, so the message is the
  // one for reading and not the one for opening.
  EXPECT_EQ(call("read_file", {{"path", "u1"}, {"options", {{"baseDir", 14}}}}).error(),
            failure("failed to read file as text at path", data / "u1", "Is a directory (os error 21)"));
}

TEST_F(FsServiceTest, WriteOptionsCreateAppendAndReplace) {
  const auto file = data / "f.txt";
  // The object is left open so that each write can add options before closing it: at plus the
  // append text gives {"baseDir":14,"append":true}.
  const std::string at = R"({"baseDir":14)";
  ASSERT_TRUE(write("f.txt", "a long first text", at + "}").ok());
  // The second text is shorter on purpose. Writing over the first without cutting it off would
  // leave "shortg first text".
  ASSERT_TRUE(write("f.txt", "short", at + "}").ok());
  EXPECT_EQ(read_text(file), "short");
  ASSERT_TRUE(write("f.txt", "+more", at + R"(,"append":true})").ok());
  EXPECT_EQ(read_text(file), "short+more");

  // createNew insists that the file is absent and create:false that it is present. Both refusals
  // must leave the disk as it was, which the two checks after them confirm.
  EXPECT_EQ(write("f.txt", "x", at + R"(,"createNew":true})").error(),
            failure("failed to open file at path", file, kExists));
  EXPECT_EQ(write("g.txt", "x", at + R"(,"create":false})").error(),
            failure("failed to open file at path", data / "g.txt", kNotFound));
  EXPECT_FALSE(stdfs::exists(data / "g.txt"));
  EXPECT_EQ(read_text(file), "short+more");

  // A replaced file keeps its permission bits; a new one takes `mode`.
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(write("f.txt", "again", at + "}").ok());
  EXPECT_EQ(stdfs::status(file).permissions(), stdfs::perms(0640));
  // JSON has no octal numbers, so the mode is given in decimal: 384 is 6 * 64, which is octal
  // 0600.
  ASSERT_TRUE(write("h.txt", "new", at + R"(,"createNew":true,"mode":384})").ok());
  EXPECT_EQ(stdfs::status(data / "h.txt").permissions(), stdfs::perms(0600));

  // A replacing write that fails midway leaves the old content whole; a
  // device that is full reports the write failure.
  {
    // The 4096 bytes cannot fit under the limit of 1024, so the write fails after the file was
    // opened. The block ends the limit's life before the later writes.
    test::FileSizeLimit limit(1024);
    EXPECT_EQ(write("f.txt", std::string(4096, 'x'), at + "}").error(),
              failure("failed to write bytes to file at path", file, "File too large (os error 27)"));
  }
  EXPECT_EQ(read_text(file), "again");
  // /dev/full lies outside the data directory, so it has to be picked first or the answer would be
  // a forbidden path. Linux fails each write to it with "no space left".
  host.permissions().allow_picked_file("/dev/full");
  EXPECT_EQ(write("/dev/full", "x").error(),
            failure("failed to write bytes to file at path", "/dev/full", "No space left on device (os error 28)"));

  // Options that do not parse (the page sends "undefined") count as none.
  ASSERT_TRUE(write((data / "f.txt").string(), "plain", "undefined").ok());
  EXPECT_EQ(read_text(file), "plain");
  // No temporary files are left beside the target.
  for (auto& entry : stdfs::directory_iterator(data))
    EXPECT_TRUE(entry.path().extension() != ".tmp") << entry.path();
}

TEST_F(FsServiceTest, RemoveFoldersOnlyRecursivelyWhenTheyHoldFiles) {
  write_text(data / "u1" / ".settings.tslnx", "{}");
  write_text(data / "u1" / "scripts" / "a.tslnx", "x");
  Json plain = {{"path", "u1"}, {"options", {{"baseDir", 14}}}};
  Json recursive = {{"path", "u1"}, {"options", {{"baseDir", 14}, {"recursive", true}}}};

  // The refusal must come before anything inside is deleted, so a file two levels down is checked
  // afterwards.
  EXPECT_EQ(call("remove", plain).error(),
            failure("failed to remove path", data / "u1", "Directory not empty (os error 39)"));
  EXPECT_TRUE(stdfs::exists(data / "u1" / "scripts" / "a.tslnx"));
  // A single file needs no recursive flag.
  EXPECT_TRUE(call("remove", {{"path", "u1/scripts/a.tslnx"}, {"options", {{"baseDir", 14}}}}).ok());
  EXPECT_FALSE(stdfs::exists(data / "u1" / "scripts" / "a.tslnx"));
  EXPECT_TRUE(call("remove", recursive).ok());
  EXPECT_FALSE(stdfs::exists(data / "u1"));
  // Removing what is already gone is an error even with recursive, and it is reported from the
  // metadata lookup that comes before the removal.
  EXPECT_EQ(call("remove", recursive).error(), failure("failed to get metadata of path", data / "u1", kNotFound));
}

TEST_F(FsServiceTest, ReadDirListsAFolderWithoutFollowingLinks) {
  write_text(data / "u1" / ".settings.tslnx", "{}");
  write_text(data / "u1" / "scripts" / "a.tslnx", "x");
  stdfs::create_symlink(data / "u1" / "scripts", data / "u1" / "link");
  auto answer = call("read_dir", {{"path", "u1"}, {"options", {{"baseDir", 14}}}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Each entry becomes its name plus marks: "/" for a folder, "@" for a link, "!" for anything
  // that is not a file. The set makes the comparison independent of the order in which the system
  // lists the folder.
  std::set<std::string> seen;
  for (const Json& entry : answer.value)
    seen.insert(entry["name"].get<std::string>() + (entry["isDirectory"] ? "/" : "") + (entry["isSymlink"] ? "@" : "") +
                (entry["isFile"] ? "" : "!"));
  // A file, a folder (not a file), a link to a folder (neither).
  EXPECT_EQ(seen, (std::set<std::string>{".settings.tslnx", "scripts/!", "link@!"}));

  EXPECT_EQ(call("read_dir", {{"path", "none"}, {"options", {{"baseDir", 14}}}}).error(),
            failure("failed to read directory at path", data / "none", kNotFound));
  // Without a baseDir the absolute path is taken as it stands, and the permission check refuses
  // it.
  EXPECT_NE(call("read_dir", {{"path", "/etc"}}).error().find("forbidden path"), std::string::npos);
}

TEST_F(FsServiceTest, MalformedPathsAndBodiesAreRefused) {
  // This file is the witness: the last check reads it again to show that none of the refused
  // writes reached it.
  write_text(data / "f.txt", "content");
  const std::string traversal = "cannot traverse directory, rewrite the path without the use of `../`";
  // The `..` check also sees through percent-encoding, as %2e%2e in a file URL is refused like
  // plain dots. A URL that names a host other than localhost is no local path, and both an unknown
  // baseDir code and a missing path have errors of their own.
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"read_file", {{"path", "../x"}, {"options", {{"baseDir", 14}}}},
       "invalid args `path` for command `read_file`: " + traversal},
      {"remove", {{"path", "u1/../../x"}, {"options", {{"baseDir", 14}}}},
       "invalid args `path` for command `remove`: " + traversal},
      {"read_file", {{"path", "file://example.com/x"}}, "URL is not a valid path"},
      {"read_file", {{"path", "file://" + data.string() + "/%2e%2e/x"}},
       "invalid args `path` for command `read_file`: " + traversal},
      {"mkdir", {{"path", "x"}, {"options", {{"baseDir", 99}}}},
       "invalid args `options` for command `mkdir`: invalid value for baseDir: 99, expected a base directory code"},
      {"mkdir", {{"options", {{"baseDir", 14}}}}, "command mkdir missing required key path"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error(), c.error) << c.args.dump();

  // Three spellings of one file's URL: an empty host, the host localhost, and an upper-case scheme
  // with the dot written as %2E.
  for (std::string url : {"file://" + data.string() + "/f.txt", "file://localhost" + data.string() + "/f.txt",
                          "FILE://" + data.string() + "/f%2Etxt"}) {
    auto read = call("read_file", {{"path", url}});
    EXPECT_EQ(read.bytes, bytes_of("content")) << url << " " << read.error();
  }

  // This path would come out at f.txt inside the data directory, yet it is refused: `..` is
  // rejected, not resolved. The header route words the error differently from the JSON commands
  // above.
  EXPECT_EQ(write("a/../f.txt", "x", R"({"baseDir":14})").error(),
            "Unsafe PathBuf: " + traversal);
  EXPECT_EQ(test::invoke_raw(host, service, "write_file", bytes_of("x"), {}).error(), "missing file path");
  // %FF decodes to the single byte 0xFF, which cannot occur in UTF-8.
  EXPECT_EQ(test::invoke_raw(host, service, "write_file", bytes_of("x"), {{"path", "%FF.txt"}}).error(),
            "path is not a valid UTF-8");
  // A JSON body must be an array of numbers from 0 to 255. The four bodies break that in turn: not
  // an array, one above the range, a string as element, and a negative number.
  for (Json body : {Json::object(), Json::array({1, 256}), Json::array({"a"}), Json::array({-1})}) {
    CallArgs args;
    args.json = body;
    args.headers = {{"path", "f.txt"}, {"options", R"({"baseDir":14})"}};
    EXPECT_EQ(test::start(host, service, "write_file", args)->wait().error(), "unexpected invoke body") << body;
  }
  EXPECT_EQ(read_text(data / "f.txt"), "content");
}

TEST_F(FsServiceTest, PathsOutsideTheDataDirectoryAreForbiddenUntilPicked) {
  const auto exports = home.root() / "exports";
  stdfs::create_directories(exports);
  const auto picked = exports / "script.pdf";
  const auto sibling = data.parent_path() / "tessolane-screenwriting-other" / "x.txt";
  stdfs::create_directories(sibling.parent_path());
  // The link sits inside the data directory but leads to the exports folder, so a path through it
  // looks allowed by its text alone.
  stdfs::create_directory_symlink(exports, data / "link");

  EXPECT_EQ(write(picked.string(), "pdf").error(), "forbidden path: " + picked.string());
  // A baseDir does not pull an absolute path into the data directory; the path stays what it was
  // and is refused.
  EXPECT_EQ(write(picked.string(), "pdf", R"({"baseDir":13})").error(), "forbidden path: " + picked.string());
  EXPECT_EQ(write(sibling.string(), "x").error(), "forbidden path: " + sibling.string());
  // The link is followed to reach the verdict, but the message names the path as it was before
  // following.
  EXPECT_EQ(write("link/script.pdf", "x", R"({"baseDir":13})").error(),
            "forbidden path: " + (data / "link" / "script.pdf").string());
  EXPECT_EQ(call("read_file", {{"path", "/etc/hostname"}}).error(), "forbidden path: /etc/hostname");
  EXPECT_FALSE(stdfs::exists(picked));

  // Picking admits this one file for as many writes as wanted. Its neighbour in the same folder
  // stays forbidden.
  host.permissions().allow_picked_file(picked);
  EXPECT_TRUE(write(picked.string(), "first").ok());
  EXPECT_TRUE(write(picked.string(), "second").ok());
  EXPECT_EQ(read_text(picked), "second");
  EXPECT_EQ(write((exports / "other.pdf").string(), "x").error(),
            "forbidden path: " + (exports / "other.pdf").string());
}

// A writer killed between its write and its rename: a child that runs out
// of its file-size limit dies of SIGXFSZ inside the write. Answers its pid.
pid_t kill_a_writer(const stdfs::path& target) {
  pid_t child = ::fork();
  if (child == 0) {
    // Writing 8192 bytes crosses this limit of 1024. SIGXFSZ is put back to its default because an
    // ignored signal stays ignored after fork, and the write would then return an error instead of
    // killing the child.
    rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
    replace_file_atomically(target, std::string(8192, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that got through the write would leave by _exit(0) and fail this check. waitpid has
  // also reaped the child, so its pid no longer names a process, which the caller relies on.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
  return child;
}

std::set<std::string> names_in(const stdfs::path& folder) {
  std::set<std::string> names;
  for (auto& entry : stdfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(FsServiceTest, StartRemovesTheTemporaryFilesOfKilledWritersOnly) {
  const auto scripts = data / "u1" / "scripts";
  stdfs::create_directories(scripts);
  write_text(data / "u1" / ".settings.tslnx", "{}");
  write_text(scripts / "a.tslnx", "old");
  const pid_t dead = kill_a_writer(data / "u1" / ".settings.tslnx");
  kill_a_writer(scripts / "a.tslnx");
  // Two names are expected, a.tslnx and the leftover beside it. Without this check the test could
  // pass with nothing to clean up.
  ASSERT_EQ(names_in(scripts).size(), 2u) << "the killed writer left its temporary file";

  const std::string hex = "0123456789abcdef";
  // The full shape of a temporary name: a dot, the target's name, the writer's pid, a number, 16
  // lower-case hex digits and .tmp. Here the pid is this running process, so the file must stay.
  const std::string ours = ".a.tslnx." + std::to_string(::getpid()) + ".7." + hex + ".tmp";
  // After the first, each name misses the shape in one way or another, such as no numbers, no
  // leading dot, an empty target name, upper-case hex, 15 digits, a pid that is not a number, or
  // text after .tmp. Files like these may belong to the user and must survive.
  const std::string kept[] = {
      ours,  // a live process may still be writing it
      ".notes.tmp", ".draft.123.tmp", "draft.1.2." + hex + ".tmp", "..1.2." + hex + ".tmp",
      ".a.1.2.0123456789ABCDEF.tmp", ".a.1.2." + hex.substr(1) + ".tmp", ".a.x.2." + hex + ".tmp",
      ".a.1.2." + hex + ".tmp.bak",
  };
  for (const auto& name : kept) write_text(scripts / name, "the writer's");
  // The name has the right shape and a dead writer's pid, so being a folder is the one thing that
  // keeps it.
  const std::string dead_name = ".b." + std::to_string(dead) + ".0." + hex + ".tmp";
  stdfs::create_directory(scripts / dead_name);  // a folder of that name is not ours
  // A clean-up that followed this link would reach the file made on the next line, whose name and
  // pid would otherwise mark it for removal.
  stdfs::create_directory_symlink(home.root(), data / "elsewhere");
  write_text(home.root() / dead_name, "outside, reached only through a link");

  service.setup(host, Json());

  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("a.tslnx");
  expected.insert(dead_name);
  EXPECT_EQ(names_in(scripts), expected);
  // The second killed writer worked one level higher, so this shows that leftovers are removed at
  // both depths.
  EXPECT_EQ(names_in(data / "u1"), (std::set<std::string>{".settings.tslnx", "scripts"}));
  // Neither writer lived to rename its temporary file, so both targets still hold their old text.
  EXPECT_EQ(read_text(data / "u1" / ".settings.tslnx"), "{}");
  EXPECT_EQ(read_text(scripts / "a.tslnx"), "old");
  EXPECT_TRUE(stdfs::exists(home.root() / dead_name));
}

}  // namespace
}  // namespace tsl
