/*
 * Checks the compiled grant table and the permission set, which answers two questions: whether a
 * window at some origin may run a command, and whether a path may be touched. Both answers are
 * optional refusals, so an empty one means yes. Commands are judged from the table alone, but
 * paths are judged by where they lead, so those tests build a real tree of folders and links anew
 * each time. Picked files are added to one set and are not carried over to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "permissions/grant_table.h"
#include "permissions/permission_set.h"

namespace tsl {
namespace {

namespace fs = std::filesystem;

const std::string kLocal = kApplicationOrigin;

TEST(GrantTable, HoldsTheCompiledKeys) {
  const auto& table = allowed_commands();
  // The counts here and below pin the table's size, so adding or dropping a key or a service has
  // to be matched in this test.
  EXPECT_EQ(table.size(), 149u);
  std::set<std::string> services;
  for (const auto& [key, grants] : table) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // Takes the service name between the prefix and the bar. In "plugin:fs|write_file" the bar is
    // at 9 and the prefix is 7 long, so two characters remain: "fs".
    services.insert(key.substr(7, key.find('|') - 7));
    ASSERT_FALSE(grants.empty()) << key;
    for (const auto& grant : grants) {
      // Every grant is tied to the window main and to local content, which is why the cases below
      // fail for another window or a web origin.
      EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(grant.webview_patterns.empty()) << key;
      EXPECT_TRUE(grant.context.local) << key;
    }
  }
  EXPECT_EQ(services.size(), 18u);
  EXPECT_EQ(table.at("plugin:shell|open").size(), 2u);
  EXPECT_EQ(table.at("plugin:fs|write_file").size(), 1u);
  EXPECT_EQ(table.at("plugin:window|hold_close").size(), 1u);
  EXPECT_TRUE(denied_commands().empty());
}

struct AclCase {
  const char* key;
  const char* window;
  const char* origin;
  bool granted;
};

TEST(PermissionSet, AuthorizesCommands) {
  // Judging commands does not touch the disk location, so the folder need not exist.
  auto set = make_permission_set("/nonexistent/app");
  // Key, window and origin must each match in full. An origin that merely begins with the granted
  // one is refused, as is a granted key with more text after it, and an empty window or origin
  // matches nothing.
  const AclCase cases[] = {
      {"plugin:fs|write_file", "main", "tessolane://localhost", true},
      {"plugin:app|version", "main", "tessolane://localhost", true},
      {"plugin:tray|new", "main", "tessolane://localhost", true},
      {"plugin:fs|scope-app-index", "main", "tessolane://localhost", true},
      {"plugin:fs|write_file", "other", "tessolane://localhost", false},
      {"plugin:fs|write_file", "", "tessolane://localhost", false},
      {"plugin:fs|write_file", "main", "https://example.com", false},
      {"plugin:fs|write_file", "main", "tessolane://localhost.evil", false},
      {"plugin:fs|write_file", "main", "", false},
      {"plugin:shell|execute", "main", "tessolane://localhost", false},
      {"plugin:deep-link|register", "main", "tessolane://localhost", false},
      {"plugin:window|set_title", "main", "tessolane://localhost", false},
      {"plugin:spell|check", "main", "tessolane://localhost", true},
      {"plugin:spell|check", "main", "https://example.com", false},
      {"plugin:fs|write_file|extra", "main", "tessolane://localhost", false},
  };
  for (const auto& c : cases) {
    auto refusal = set->authorize_command(c.key, c.window, c.window, c.origin);
    if (c.granted) {
      EXPECT_FALSE(refusal) << c.key << " from " << c.window << " at " << c.origin;
    } else {
      // The assertion stops the test before an empty optional would be dereferenced on the next
      // line.
      ASSERT_TRUE(refusal) << c.key << " from " << c.window << " at " << c.origin;
      EXPECT_EQ(*refusal, "Command " + std::string(c.key) + " not allowed by ACL");
    }
  }
}

// A real tree:
//   root/share/app            the application data directory
//   root/share/app-other      a sibling whose name begins with the same text
//   root/outside              a folder elsewhere
class FileScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests run at the same time in separate
    // processes do not share a tree.
    root_ = fs::temp_directory_path() /
            ("tsl-scope-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left, since create_symlink fails on a name that
    // exists.
    fs::remove_all(root_);
    app_ = root_ / "share" / "app";
    fs::create_directories(app_ / "a" / "b" / "c");
    fs::create_directories(root_ / "share" / "app-other");
    fs::create_directories(root_ / "outside");
    touch(app_ / ".app.tslnx");
    touch(app_ / "a" / "b" / "c" / "d.tslnx");
    touch(root_ / "share" / "app-other" / "x");
    touch(root_ / "outside" / "secret");
    fs::create_symlink(root_ / "outside", app_ / "out-dir");
    fs::create_symlink(root_ / "outside" / "secret", app_ / "out-file");
    fs::create_symlink(app_ / "a", app_ / "in-dir");
    fs::create_symlink(app_ / ".app.tslnx", root_ / "outside" / "into-app");
    // The target is never created, so the link can be read but not followed to a real file.
    fs::create_symlink(root_ / "outside" / "not-yet", app_ / "dangling-out");
    // A relative target is read from the link's own folder: from app/a it climbs two levels to
    // share and ends in share/outside, beyond the app folder.
    fs::create_symlink("../../outside", app_ / "a" / "up-and-out");
    // Each link names the other, so following them never ends. A link may be made before its
    // target exists, which allows this order.
    fs::create_symlink(app_ / "loop-b", app_ / "loop-a");
    fs::create_symlink(app_ / "loop-a", app_ / "loop-b");
    set_ = make_permission_set(app_);
  }
  // remove_all deletes links themselves without following them, so the loops and the links out do
  // no harm here.
  void TearDown() override { fs::remove_all(root_); }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  // check_file_scope answers a refusal, so the negation turns "no refusal" into "allowed".
  bool allowed(const fs::path& p) { return !set_->check_file_scope(p); }

  fs::path root_, app_;
  std::shared_ptr<PermissionSet> set_;
};

TEST_F(FileScope, JudgesPathsOnARealTree) {
  struct Case {
    fs::path path;
    bool allowed;
  };
  // Links are followed first and the place reached decides, even when the last part does not
  // exist. So in-dir/b/c/d.tslnx leads to app/a/b/c/d.tslnx and is admitted, while
  // out-dir/new-file leads to outside/new-file and is refused. A chain that cannot be resolved and
  // a relative path are refused as well.
  const Case cases[] = {
      {app_, true},
      {app_.string() + "/", true},
      {app_ / ".app.tslnx", true},
      {app_ / "a" / "b" / "c" / "d.tslnx", true},
      {app_ / "u1" / "scripts" / "new.tslnx", true},   // not yet existing
      {root_ / "share" / "app-other", false},
      {root_ / "share" / "app-other" / "x", false},
      {root_ / "share", false},
      {root_ / "outside" / "secret", false},
      {app_ / "out-dir", false},                       // link pointing out
      {app_ / "out-file", false},
      {app_ / "out-dir" / "secret", false},
      {app_ / "out-dir" / "new-file", false},          // missing, under a link out
      {app_ / "in-dir", true},                         // link pointing in
      {app_ / "in-dir" / "b" / "c" / "d.tslnx", true},
      {root_ / "outside" / "into-app", true},          // judged by its target
      {app_ / "dangling-out", false},                  // a link to a file not made yet
      {app_ / "dangling-out" / "new-file", false},     // below a link to a folder not made yet
      {app_ / "a" / "up-and-out" / "secret", false},   // a relative link climbing out
      {app_ / "loop-a" / "x", false},                  // links that never end
      {fs::path("relative/path"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(c.path), c.allowed) << c.path;
}

TEST_F(FileScope, RefusalCarriesThePathAsGiven) {
  // The path leads to outside/secret, but the message must repeat what the caller asked for and
  // not the resolved target.
  fs::path p = app_ / "out-dir" / "secret";
  auto refusal = set_->check_file_scope(p);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "forbidden path: " + p.string());
}

TEST_F(FileScope, ADataDirectoryReachedThroughALinkMatchesItsCanonicalForm) {
  fs::create_symlink(root_ / "share", root_ / "linked-share");
  // The set is given the folder by its linked name and must admit both spellings, for a file that
  // exists and for one that does not. The sibling app-other stays refused through the link too.
  auto linked = make_permission_set(root_ / "linked-share" / "app");
  EXPECT_FALSE(linked->check_file_scope(app_ / ".app.tslnx"));
  EXPECT_FALSE(linked->check_file_scope(root_ / "linked-share" / "app" / "new"));
  EXPECT_TRUE(linked->check_file_scope(root_ / "linked-share" / "app-other" / "x"));
}

TEST_F(FileScope, APickedFileIsAdmittedAloneForTheRun) {
  fs::path picked = root_ / "outside" / "export.pdf";  // not yet written
  EXPECT_FALSE(allowed(picked));
  // The pick comes before the file exists, as when a save dialog names a new file, and it must
  // still hold once the file has been created.
  set_->allow_picked_file(picked);
  EXPECT_TRUE(allowed(picked));
  touch(picked);
  EXPECT_TRUE(allowed(picked));  // repeated writes
  EXPECT_TRUE(allowed(picked));
  EXPECT_FALSE(allowed(root_ / "outside"));
  EXPECT_FALSE(allowed(root_ / "outside" / "secret"));

  // Picks live in the set object alone, so a fresh set for the same data directory refuses the
  // file again.
  auto after_restart = make_permission_set(app_);
  EXPECT_TRUE(after_restart->check_file_scope(picked));
}

}  // namespace
}  // namespace tsl
