/*
 * Drives a store service command by command against real files in a temporary data home, and
 * checks the file functions beneath it directly. Most tests load a path to get a resource id, pass
 * that id to later commands, then compare the answers or the bytes on disk. A set leaves its save
 * to a later moment, while an explicit save or the exit event writes before control comes back, so
 * tests about timing count renames in the target folder. A counter has to exist before the change
 * whose save it should see, because inotify reports nothing that happened before the watch was
 * added. The closing tests plant links, block folders, limit file size and kill a saving process
 * to show that earlier content survives.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "stores/store_file.h"
#include "stores/stores_service.h"
#include "test_host.h"

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::invoke;
using test::read_text;
using test::write_text;

// Counts completed saves of one file by the renames that land on its name.
class SaveCounter {
 public:
  // The watch is put on the parent folder, since a rename puts a new inode under the name and a
  // watch on the old file would miss it. The folder is created here because a watch needs an
  // existing directory; the file itself may still be absent.
  SaveCounter(const std::filesystem::path& file) : name_(file.filename()) {
    std::filesystem::create_directories(file.parent_path());
    // Non-blocking mode lets count() drain the queue and return; a blocking descriptor would hang
    // there once no events were left.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~SaveCounter() { close(fd_); }

  // Drains what is queued and adds it to a running total, so the result covers the whole life of
  // the counter and not just the time since the last call.
  int count() {
    // The kernel writes variable-length records into this buffer, and the cast below needs the
    // alignment of their header.
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    // An empty queue makes read return -1, which ends the loop just as 0 would.
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        // Close-write events also arrive and are passed over here, so writing a temporary file or
        // writing in place adds nothing. An event without a name has len 0, hence the test before
        // name is read.
        if ((event->mask & IN_MOVED_TO) && event->len && name_ == event->name) ++count_;
        // len includes the NUL padding after the name, so this step lands exactly on the next
        // header.
        p += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

  // Polls until at least `n` saves were seen or a generous limit passes.
  int wait_for(int n) {
    // 500 rounds of 10 ms give about five seconds. On a timeout the caller gets a total below n
    // and has to assert on it.
    for (int i = 0; i < 500 && count() < n; ++i) std::this_thread::sleep_for(10ms);
    return count();
  }

 private:
  // Just the last path component, because events name files relative to the watched folder.
  std::string name_;
  int fd_;
  int count_ = 0;
};

// Member order matters: home sets the data location before the host and service are made.
// Destruction runs the other way, so the host joins its workers before the folder is removed.
class StoreServiceTest : public ::testing::Test {
 protected:
  test::TempDataHome home;
  test::TestHost host;
  Service service = make_store_service();

  // Returns the resource id that the other commands take as rid. A refused load is reported with
  // its error text.
  std::uint64_t load(const std::string& path) {
    auto answer = invoke(host, service, "load", {{"path", path}});
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.value.get<std::uint64_t>();
  }
  test::Answer call(const std::string& command, Json args) { return invoke(host, service, command, std::move(args)); }
};

TEST_F(StoreServiceTest, SecondLoadOfAPathAnswersTheOpenStoreWithoutRereading) {
  write_text(home.data_dir() / ".app.tslnx", R"({"user": "a"})");
  auto first = load(".app.tslnx");
  // Rewriting the file makes a second read detectable: the get below would answer the new text
  // instead of "a".
  write_text(home.data_dir() / ".app.tslnx", R"({"user": "changed on disk"})");
  EXPECT_EQ(load(".app.tslnx"), first);
  EXPECT_EQ(load("./.app.tslnx"), first);  // the same file by another spelling

  // get answers a pair: the value, then whether the key exists.
  EXPECT_EQ(call("get", {{"rid", first}, {"key", "user"}}).value, Json::parse(R"(["a", true])"));
  call("set", {{"rid", first}, {"key", "k"}, {"value", "v"}});
  // The value set through the first id is visible through the id of a later load, so both name one
  // set of entries.
  EXPECT_EQ(call("get", {{"rid", load(".app.tslnx")}, {"key", "k"}}).value, Json::parse(R"(["v", true])"));
  // The same file name in another folder is a store of its own.
  EXPECT_NE(load("u1/.app.tslnx"), first);
}

// The files kept aside for `name` in the data directory.
std::vector<std::filesystem::path> kept_copies(const std::filesystem::path& dir, const std::string& name) {
  std::vector<std::filesystem::path> kept;
  // The listing is not recursive and has no defined order, so callers check the size before they
  // take the first element.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(name + ".unreadable-")) kept.push_back(entry.path());
  return kept;
}

TEST_F(StoreServiceTest, FileThatCannotBeReadIsKeptAsideAndTheStoreStartsEmpty) {
  // Not an object, garbled, empty, cut short.
  const std::string bad_contents[] = {"[1, 2]", "not json", "", "\"text\"", "{\"a\": \xff\"}", "{\"a\": 1", "{} []"};
  // Numbering gives each content its own file, bad0.tslnx for "[1, 2]" and so on, so the kept
  // copies of one case are not counted in another.
  int n = 0;
  for (const auto& content : bad_contents) {
    SCOPED_TRACE(content);
    std::string name = "bad" + std::to_string(n++) + ".tslnx";
    write_text(home.data_dir() / name, content);
    auto rid = load(name);
    EXPECT_EQ(call("keys", {{"rid", rid}}).value, Json::array());
    // The damaged file is moved away during the load itself, before anything is saved.
    EXPECT_FALSE(std::filesystem::exists(home.data_dir() / name));
    auto kept = kept_copies(home.data_dir(), name);
    // Fatal on purpose, since the next line indexes the vector.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_text(kept[0]), content);
  }
  // A missing file is no damage: nothing to keep.
  EXPECT_EQ(call("keys", {{"rid", load("missing/.settings.tslnx")}}).value, Json::array());
  // Loading a path that does not exist creates neither the file nor its folder.
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "missing"));

  // Made before the set, or the rename of the delayed save could be missed.
  SaveCounter saves(home.data_dir() / "bad0.tslnx");
  call("set", {{"rid", load("bad0.tslnx")}, {"key", "only"}, {"value", "entry"}});
  ASSERT_EQ(saves.wait_for(1), 1);
  EXPECT_EQ(read_text(home.data_dir() / "bad0.tslnx"), "{\n  \"only\": \"entry\"\n}");
  // Saving the fresh store under the old name leaves the damaged copy as it was.
  EXPECT_EQ(read_text(kept_copies(home.data_dir(), "bad0.tslnx").at(0)), "[1, 2]");
}

TEST(StoreSetAsideTest, AKeptCopyIsNeverWrittenOver) {
  test::TempDataHome home;
  auto path = home.data_dir() / ".app.tslnx";
  std::filesystem::create_directories(home.data_dir());
  // A set, so a name used twice would leave fewer than three elements.
  std::set<std::string> kept;
  for (const char* content : {"{\"cut", "", "\x01\x02"}) {
    write_text(path, content);
    auto moved = set_aside_unreadable(path);
    // The result holds the new path when a file was moved and is empty when there was none.
    ASSERT_TRUE(moved);
    EXPECT_EQ(read_text(*moved), content);
    kept.insert(moved->string());
  }
  EXPECT_EQ(kept.size(), 3u);  // within one second, each under its own name
  EXPECT_FALSE(set_aside_unreadable(path));  // none left to move
}

TEST(StoreText, IsPrettyPrintedWithRawUtf8AndNoFinalLineBreak) {
  EXPECT_EQ(store_text({}), "{}");
  // The keys go in as b, then a"q, and come out sorted. The values cover nesting, null, the empty
  // containers that stay on one line, and text where quotes, backslashes and control characters
  // are escaped but UTF-8 and the slash are not.
  StoreEntries entries;
  entries["b"] = Json::parse(R"({"x": [1, {"y": null}], "e": [], "o": {}})");
  entries["a\"q"] = "Zoë \n\t✓\\\x01/";
  EXPECT_EQ(store_text(entries),
            "{\n"
            "  \"a\\\"q\": \"Zoë \\n\\t✓\\\\\\u0001/\",\n"
            "  \"b\": {\n"
            "    \"x\": [\n"
            "      1,\n"
            "      {\n"
            "        \"y\": null\n"
            "      }\n"
            "    ],\n"
            "    \"e\": [],\n"
            "    \"o\": {}\n"
            "  }\n"
            "}");
  // Parsing the text gives back equal entries, so the escaping loses nothing.
  EXPECT_EQ(parse_store_text(store_text(entries)), entries);
}

// Ten changes about 50 ms apart span some 450 ms, so a single save can result only if a new change
// restarts the delay.
TEST_F(StoreServiceTest, ChangesInQuickSuccessionCostOneDelayedSave) {
  auto rid = load(".settings.tslnx");
  SaveCounter saves(home.data_dir() / ".settings.tslnx");
  // A busy machine can stretch a 50 ms pause past the delay; each such pause
  // may rightly cost one more save, so those are counted, not assumed away.
  int stretched = 0;
  auto last = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) {
    call("set", {{"rid", rid}, {"key", "counter"}, {"value", std::to_string(i)}});
    auto now = std::chrono::steady_clock::now();
    // The first round has no earlier set to measure from. With two gaps of 80 ms or more, for
    // example, up to three saves are accepted below.
    if (i > 0 && now - last >= 80ms) ++stretched;
    last = now;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(saves.wait_for(1), 1);
  // Leaves time for a surplus save to land, which waiting for the first one alone would not
  // reveal.
  std::this_thread::sleep_for(300ms);
  if (stretched == 0)
    EXPECT_EQ(saves.count(), 1);
  else
    EXPECT_LE(saves.count(), 1 + stretched);
  // The one save holds the last value, not the one that started the delay.
  EXPECT_EQ(read_text(home.data_dir() / ".settings.tslnx"), "{\n  \"counter\": \"9\"\n}");
}

TEST_F(StoreServiceTest, ExplicitSaveWritesAtOnceAndCancelsThePendingSave) {
  auto rid = load("u7/.characters.tslnx");  // its folder does not exist yet
  // Creates the folder u7 as a side effect, because the watch needs it.
  SaveCounter saves(home.data_dir() / "u7" / ".characters.tslnx");
  call("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
  // The answer comes after the file is in place, so the next line can read it without waiting.
  ASSERT_TRUE(call("save", {{"rid", rid}}).ok());
  EXPECT_EQ(read_text(home.data_dir() / "u7" / ".characters.tslnx"), "{\n  \"k\": \"v\"\n}");
  // Waits past the delay: a pending save that was not cancelled would show up as a second rename.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(saves.count(), 1);
}

TEST_F(StoreServiceTest, MissingKeysAndChangeEvents) {
  auto rid = load(".app.tslnx");
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "nope"}}).value, Json::parse("[null, false]"));
  // delete answers whether there was a key to remove.
  EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "nope"}}).value, false);
  EXPECT_EQ(call("has", {{"rid", rid}, {"key", "nope"}}).value, false);
  call("set", {{"rid", rid}, {"key", "k"}, {"value", nullptr}});  // null is a value
  // The second member tells a stored null from a missing key, which also answers null.
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "k"}}).value, Json::parse("[null, true]"));
  EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "k"}}).value, true);

  std::string path = (home.data_dir() / ".app.tslnx").string();
  // Exactly two events are expected, in order: the delete of the missing key announced nothing,
  // and a removal is told from a stored null by "exists".
  EXPECT_EQ(host.events(), Json::parse(R"([
    {"event": "store://change", "payload": {"path": ")" + path + R"(", "resourceId": )" + std::to_string(rid) +
                                       R"(, "key": "k", "value": null, "exists": true}},
    {"event": "store://change", "payload": {"path": ")" + path + R"(", "resourceId": )" + std::to_string(rid) +
                                       R"(, "key": "k", "value": null, "exists": false}}])"));

  EXPECT_EQ(call("set", {{"rid", rid}, {"key", "k"}}).error(), "command set missing required key value");
  EXPECT_EQ(call("get", {{"rid", rid}}).error(), "command get missing required key key");
  EXPECT_EQ(call("get", {{"rid", 9999}, {"key", "k"}}).error(), "resource id 9999 is invalid");
}

// The string rid is reported although key is missing too, so rid is checked before key. The last
// case has complete arguments and therefore gets as far as the failing lookup.
TEST_F(StoreServiceTest, ArgumentErrorsComeBeforeTheStoreLookup) {
  // 9999 names no open store; the argument texts still win.
  struct Case {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"get", {{"rid", 9999}}, "command get missing required key key"},
      {"has", {{"rid", 9999}}, "command has missing required key key"},
      {"delete", {{"rid", 9999}}, "command delete missing required key key"},
      {"set", {{"rid", 9999}, {"key", "k"}}, "command set missing required key value"},
      {"set", {{"rid", 9999}, {"value", "v"}}, "command set missing required key key"},
      {"get", {{"rid", 9999}, {"key", 5}},
       "invalid args `key` for command `get`: invalid type: number, expected a string"},
      {"get", {{"rid", "x"}}, "invalid args `rid` for command `get`: invalid type: string, expected u64"},
      {"set", {{"rid", 9999}, {"key", "k"}, {"value", "v"}}, "resource id 9999 is invalid"},
  };
  // The command and arguments are streamed so that a failure shows which row it came from.
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error(), c.error) << c.command << c.args.dump();
}

TEST_F(StoreServiceTest, ListingClearingAndReloading) {
  write_text(home.data_dir() / "s.tslnx", R"({"a": "1", "b": "2"})");
  auto rid = load("s.tslnx");
  EXPECT_EQ(call("length", {{"rid", rid}}).value, 2);
  EXPECT_EQ(call("keys", {{"rid", rid}}).value, Json::parse(R"(["a", "b"])"));
  EXPECT_EQ(call("values", {{"rid", rid}}).value, Json::parse(R"(["1", "2"])"));
  EXPECT_EQ(call("entries", {{"rid", rid}}).value, Json::parse(R"([["a", "1"], ["b", "2"]])"));
  // get_store answers the id of a store that is already open; for other paths it answers null and
  // opens nothing.
  EXPECT_EQ(call("get_store", {{"path", "s.tslnx"}}).value, rid);
  EXPECT_EQ(call("get_store", {{"path", "other.tslnx"}}).value, nullptr);

  // This change lives in memory alone, so the reload has something to discard.
  call("set", {{"rid", rid}, {"key", "c"}, {"value", "3"}});
  ASSERT_TRUE(call("reload", {{"rid", rid}}).ok());
  EXPECT_EQ(call("has", {{"rid", rid}, {"key", "c"}}).value, false);  // back to the file

  call("clear", {{"rid", rid}});
  EXPECT_EQ(call("length", {{"rid", rid}}).value, 0);
  ASSERT_TRUE(call("save", {{"rid", rid}}).ok());
  EXPECT_EQ(read_text(home.data_dir() / "s.tslnx"), "{}");

  // A re-read that fails keeps the entries in memory.
  call("set", {{"rid", rid}, {"key", "kept"}, {"value", "1"}});
  // "[]" is valid JSON but not an object. A first load would set such a file aside and start
  // empty, whereas reload fails and leaves the store unchanged.
  write_text(home.data_dir() / "s.tslnx", "[]");
  EXPECT_FALSE(call("reload", {{"rid", rid}}).ok());
  EXPECT_EQ(call("has", {{"rid", rid}, {"key", "kept"}}).value, true);
}

TEST_F(StoreServiceTest, PathsThatLeaveTheDataDirectoryAreForbidden) {
  // "u1/.." names the data directory itself. The last path needs its length of 11 given, because
  // the string would otherwise end at the NUL and lose the climbing part.
  const std::string paths[] = {"/etc/passwd", "../outside.tslnx", "u1/../../outside.tslnx", "u1/..",
                               std::string("u1\0/../../x", 11)};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    // Taking c_str() cuts the text at the NUL, so the last path is expected as "forbidden path:
    // u1".
    std::string refusal = ("forbidden path: " + path).c_str();  // error texts end at a NUL
    // The refusal quotes the path as the caller wrote it, unlike the scope refusals for planted
    // links, which quote the full path.
    EXPECT_EQ(call("load", {{"path", path}}).error(), refusal);
    EXPECT_EQ(call("get_store", {{"path", path}}).error(), refusal);
  }
  EXPECT_TRUE(call("load", {{"path", "u1/..x/.s.tslnx"}}).ok());  // a name, not a step up
}

// Judged by the real file scope: links planted in the data directory, before
// the load or between the load and a save, never lead a store outside it.
TEST(StoreScopeTest, PlantedLinksNeverLeadAStoreOutOfTheDataDirectory) {
  namespace fs = std::filesystem;
  test::TempDataHome home;
  // Replaces the permissive TestPermissions of the other tests. It comes after home because it is
  // given the data directory.
  test::TestHost host(make_permission_set(app_data_dir()));
  Service service = make_store_service();
  const fs::path app = home.data_dir(), outside = home.root() / "outside";
  fs::create_directories(app);
  write_text(outside / "victim.json", "precious");
  fs::create_symlink(outside, app / "u1");                       // a user folder leading out
  fs::create_symlink(outside / "victim.json", app / ".x.tslnx");  // a store file leading out
  fs::create_symlink(outside / "later", app / "u2");              // a folder out, not made yet
  fs::create_symlink("../../outside", app / "up");                // relative, climbing out
  fs::create_symlink(app / ".app.tslnx", app / "inside.tslnx");   // stays inside: fine

  for (const std::string path : {"u1/.settings.tslnx", ".x.tslnx", "u2/.settings.tslnx", "up/.s.tslnx"}) {
    SCOPED_TRACE(path);
    // These paths look harmless as text, so the refusal has to come from following the links.
    EXPECT_EQ(invoke(host, service, "load", {{"path", path}}).error(), "forbidden path: " + (app / path).string());
  }
  EXPECT_TRUE(invoke(host, service, "load", {{"path", "inside.tslnx"}}).ok());

  // At load time u3 does not exist and passes. The link is planted afterwards, so the save has to
  // judge the path again and not rely on the earlier answer.
  auto rid = invoke(host, service, "load", {{"path", "u3/.settings.tslnx"}}).value;
  fs::create_symlink(outside, app / "u3");
  EXPECT_EQ(invoke(host, service, "save", {{"rid", rid}}).error(),
            "forbidden path: " + (app / "u3" / ".settings.tslnx").string());

  EXPECT_EQ(read_text(outside / "victim.json"), "precious");
  // Listing the folder also catches stray temporary files or new folders, which reading the victim
  // file would not.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(outside)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"victim.json"});
}

TEST_F(StoreServiceTest, FailedSaveKeepsTheEntriesForALaterSave) {
  auto rid = load("u2/.settings.tslnx");
  call("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
  // A plain file now holds the name of the needed folder, so creating that folder fails with
  // EEXIST, number 17.
  write_text(home.data_dir() / "u2", "a file where the folder should be");
  EXPECT_EQ(call("save", {{"rid", rid}}).error(), "File exists (os error 17)");
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "k"}}).value, Json::parse(R"(["v", true])"));

  // With the obstacle gone, the same entries are saved without being set again.
  std::filesystem::remove(home.data_dir() / "u2");
  ASSERT_TRUE(call("save", {{"rid", rid}}).ok());
  EXPECT_EQ(read_text(home.data_dir() / "u2" / ".settings.tslnx"), "{\n  \"k\": \"v\"\n}");

  // A write that runs out of room (here: the file size limit) leaves the
  // previous file whole.
  {
    // The limit holds for the whole process and is lifted at the closing brace. The 4096-byte
    // value cannot fit in 1024 bytes, so the write fails partway.
    test::FileSizeLimit limit(1024);
    call("set", {{"rid", rid}, {"key", "big"}, {"value", std::string(4096, 'x')}});
    EXPECT_EQ(call("save", {{"rid", rid}}).error(), "File too large (os error 27)");
  }
  EXPECT_EQ(read_text(home.data_dir() / "u2" / ".settings.tslnx"), "{\n  \"k\": \"v\"\n}");
  EXPECT_EQ(call("has", {{"rid", rid}, {"key", "big"}}).value, true);
  ASSERT_TRUE(call("save", {{"rid", rid}}).ok());
  // The x's alone take 4096 bytes; keys, quotes and braces push the file above that.
  EXPECT_GT(read_text(home.data_dir() / "u2" / ".settings.tslnx").size(), 4096u);
}

TEST_F(StoreServiceTest, ExitSavesEveryOpenStoreAndLogsFailures) {
  auto good = load(".app.tslnx");
  // Opened between two stores that can be saved, so that a failure in the middle would show if it
  // stopped the rest.
  auto bad = load("blocked/.settings.tslnx");
  auto other = load("u3/.characters.tslnx");
  call("set", {{"rid", good}, {"key", "a"}, {"value", "1"}});
  call("set", {{"rid", bad}, {"key", "b"}, {"value", "2"}});
  call("set", {{"rid", other}, {"key", "c"}, {"value", "3"}});
  write_text(home.data_dir() / "blocked", "");

  ::testing::internal::CaptureStderr();
  // Called directly on the test thread; the files are read right after it returns, so the saves
  // must be finished by then.
  service.on_run_event(host, RunEvent{RunEventKind::Exit, std::nullopt});
  std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(read_text(home.data_dir() / ".app.tslnx"), "{\n  \"a\": \"1\"\n}");
  EXPECT_EQ(read_text(home.data_dir() / "u3" / ".characters.tslnx"), "{\n  \"c\": \"3\"\n}");
  // Comparing the whole log also shows that the two successful saves wrote nothing to it.
  EXPECT_EQ(log, "failed to save store " + (home.data_dir() / "blocked" / ".settings.tslnx").string() +
                     " with error File exists (os error 17)\n");
}

// A process killed while it saves over and over must leave a file that still
// parses: the old content or the new, never a part.
TEST(StoreSaveTest, KillDuringABurstOfSavesLeavesAParsableStore) {
  test::TempDataHome home;
  auto path = home.data_dir() / "u1" / ".settings.tslnx";
  // A fixed seed gives the same series of delays in every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves its endless loop, so it cannot return into the test framework and run
    // the remaining tests a second time.
    if (child == 0) {
      StoreFile store;
      store.path = path;
      // Picks up what the previous round left, so later rounds save over a larger store.
      read_store_file(path, store.entries);
      for (int i = 0;; ++i) {
        // The keys cycle through 500 names with values of 200 to 1199 bytes. At i = 1200, key200
        // gets 400 bytes, so the file keeps changing size.
        store.entries["key" + std::to_string(i % 500)] = std::string(200 + i % 1000, 'x');
        save_store(store);
      }
    }
    // Matters in the first round, where it waits up to about half a second for the first save;
    // afterwards the file is already there.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(1ms);
    // Up to 20 ms more, so the kill falls at varying points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child and makes sure it is gone before the file is read.
    waitpid(child, &status, 0);
    // A child that had exited by itself would not have been killed in mid-burst, and the round
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    // A missing file reads as "<missing>", which does not parse, so a lost file fails the round as
    // well.
    std::string text = read_text(path);
    auto entries = parse_store_text(text);
    ASSERT_TRUE(entries.has_value()) << "round " << round << ": " << text.size() << " bytes";
    // Every save holds at least one key, so an empty store would mean lost data.
    EXPECT_FALSE(entries->empty());
  }
}

}  // namespace
}  // namespace tsl
