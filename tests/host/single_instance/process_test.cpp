// Real processes: the harness (si_harness) runs the single-instance and
// deep-link services; every test gets its own runtime and data folders.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <set>

#include "core/types.h"
#include "launch.h"
#include "single_instance/handover.h"
#include "single_instance/single_instance_service.h"
#include "test_host.h"

namespace tsl {
namespace {

namespace fs = std::filesystem;
using testing::env_for;
using testing::Launch;

const std::string kHarness = TSL_SI_HARNESS;

// Every process a test starts gets the same root_ through env_for, so the launches of one test
// meet at one lock and one socket, while those of other tests stay apart. The tests judge the
// first instance by the order of the lines it prints, so each helper that reads its output also
// uses lines up.
class SingleInstanceProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tsl-si-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directory(root_ / "run");
    // create_directory leaves the mode to the umask; this sets it to exactly 0700.
    fs::permissions(root_ / "run", fs::perms::owner_all);
    fs::create_directory(root_ / "data");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Both paths must match the names the service builds itself: one test takes this lock on its
  // own, and others connect to the socket directly or look for its file.
  fs::path lock_path() const { return root_ / "run" / "tessolane-screenwriting-sim"; }
  fs::path socket_path() const { return root_ / "run" / "tessolane-screenwriting-sic"; }

  // Returns only after the harness has printed its role, which it does once all setups have run,
  // so a launch started afterwards finds a finished first instance. Lines before the role are
  // skipped, so a link passed in `args` and emitted during setup would be lost here.
  std::unique_ptr<Launch> start_first(std::vector<std::string> args = {}, std::vector<std::string> env = {}) {
    auto first = std::make_unique<Launch>(kHarness, std::move(args), env_for(root_, std::move(env)));
    EXPECT_EQ(first->next_with("role")["role"], "first");
    return first;
  }

  // A later launch: it must hand over and end with 0 without starting up.
  void hand_over(std::vector<std::string> args) {
    Launch second(kHarness, std::move(args), env_for(root_));
    // Reads until the child's output ends, so wait() afterwards only has to collect the exit code.
    auto lines = second.rest();
    EXPECT_EQ(second.wait(), 0);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(lines.size(), 1u) << "a second launch only hands over";
    EXPECT_EQ(lines[0], Json({{"exit_now", 0}}));
  }

  std::optional<std::uint8_t> send_raw(const Bytes& bytes) { return testing::send_raw(socket_path(), bytes); }

  fs::path root_;
};

const std::string kLink = "tessolane-auth://callback?token=abc.def";

// The payload is a list holding the one link, not the bare text.
Json link_event(const std::string& url) { return {{"emit", "deep-link://new-url"}, {"payload", {url}}}; }

TEST_F(SingleInstanceProcess, SecondLaunchHandsOverItsArgumentsAndEndsWithZero) {
  auto first = start_first();
  hand_over({kLink});
  Json handover = first->next_with("handover")["handover"];
  EXPECT_EQ(handover["cwd"], fs::current_path().string());
  // The program path travels as the first argument, so a launch with one link arrives as two
  // entries.
  EXPECT_EQ(handover["args"], Json({kHarness, kLink}));
  EXPECT_EQ(first->next(), link_event(kLink));
}

TEST_F(SingleInstanceProcess, OnlyALoneLinkOfOurSchemeIsDelivered) {
  auto first = start_first();
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> delivered;
  };
  // A link counts only as the sole argument after the program path. In the `a|b` case the
  // hand-over splits at the bar, so the first instance sees two arguments, a link ending in
  // `token=a` and a lone `b`, and ignores both. The upper-case case shows that the scheme is
  // matched and delivered in lower case while `Callback` and the token keep their case.
  const Case cases[] = {
      {{}, std::nullopt},
      {{kLink, "--extra"}, std::nullopt},
      {{"https://example.com/?token=abc"}, std::nullopt},
      {{"tessolane-auth://callback?token=a|b"}, std::nullopt},  // cut apart at the hand-over
      {{"not a url"}, std::nullopt},
      {{"TESSOLANE-AUTH://Callback?token=XY"}, "tessolane-auth://Callback?token=XY"},
      {{kLink}, kLink},
  };
  // Each hand-over is reported, then its event if any: the line after an
  // ignored launch's hand-over is the next launch's, and a final good link
  // shows that nothing is pending after the last case.
  auto expect_handover_line = [&](const std::vector<std::string>& args) {
    // Plain next() is used instead of next_with() so that an unexpected event from the launch
    // before is caught here and not skipped.
    auto line = first->next();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->contains("handover")) << "expected the hand-over of " << Json(args) << ", got " << *line;
  };
  for (const auto& c : cases) {
    hand_over(c.args);
    expect_handover_line(c.args);
    if (c.delivered) {
      EXPECT_EQ(first->next(), link_event(*c.delivered));
    }
  }
  hand_over({kLink});
  expect_handover_line({kLink});
  EXPECT_EQ(first->next(), link_event(kLink));
}

TEST_F(SingleInstanceProcess, LaunchesInARowArriveInOrder) {
  auto first = start_first();
  // hand_over waits for each process to end before the next one starts, so the order sent is
  // fixed: links ending in def0, def1, def2.
  for (int i = 0; i < 3; ++i) hand_over({kLink + std::to_string(i)});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first->next_with("emit"), link_event(kLink + std::to_string(i)));
}

TEST_F(SingleInstanceProcess, LaunchLinkIsEmittedInTheFirstInstanceItself) {
  // Launched directly because start_first would throw away the event that comes before the role
  // line.
  Launch first(kHarness, {kLink}, env_for(root_));
  EXPECT_EQ(first.next(), link_event(kLink));  // during setup, before anyone listens
  EXPECT_EQ(first.next_with("role")["role"], "first");
}

TEST_F(SingleInstanceProcess, NextLaunchIsFirstOnceTheOldOneReleasedEvenWhileItLingers) {
  // After its exit event the harness prints the released line and then sleeps for a minute, so the
  // old process is still alive while the next one starts. The destructor of `old` cuts the sleep
  // short.
  auto old = start_first({}, {"TSL_HARNESS_LINGER_MS=60000"});
  old->terminate();
  EXPECT_EQ(old->next_with("released"), Json({{"released", true}}));
  auto next = start_first();
  hand_over({kLink});
  EXPECT_EQ(next->next_with("emit"), link_event(kLink));
}

TEST_F(SingleInstanceProcess, StaleSocketOfACrashedInstanceIsRecovered) {
  {
    auto crashed = start_first();
  }  // killed with SIGKILL: no release, the socket file stays
  // Without the leftover file the next start would meet an empty folder and prove nothing about
  // recovery.
  ASSERT_TRUE(fs::exists(socket_path()));
  auto first = start_first();
  hand_over({kLink});
  EXPECT_EQ(first->next_with("emit"), link_event(kLink));
}

TEST_F(SingleInstanceProcess, ForeignAndBrokenMessagesChangeNothing) {
  auto first = start_first();
  const Bytes link_text = handover_data("/", {"app", kLink});

  // Another id is answered and otherwise ignored.
  EXPECT_EQ(send_raw(encode_frame({7, link_text})), kAcknowledgement);
  // Garbage, a truncated record, an oversize header: dropped without answer.
  EXPECT_EQ(send_raw(Bytes{'x', 'y', 'z'}), std::nullopt);
  // The header still announces the full length, but five bytes are missing when send_raw ends the
  // writing side.
  Bytes truncated = encode_frame({kHandOverId, link_text});
  truncated.resize(truncated.size() - 5);
  EXPECT_EQ(send_raw(truncated), std::nullopt);
  Bytes oversize = encode_frame({kHandOverId, {}});
  // The frame has no data, so these header bytes alone announce far more than is allowed, and the
  // service has to refuse on the header.
  oversize[8] = oversize[9] = oversize[10] = oversize[11] = 0xFF;
  EXPECT_EQ(send_raw(oversize), std::nullopt);
  // A record without NUL is read whole.
  std::string no_nul = "/w|app|x";
  // Bars separate the working folder from the arguments: `/w` is the folder, `app` and `x` are the
  // arguments.
  EXPECT_EQ(send_raw(encode_frame({kHandOverId, Bytes(no_nul.begin(), no_nul.end())})), kAcknowledgement);
  // This is also the check on the messages above: had one of them been taken as a hand-over, its
  // line would come first, with other arguments.
  EXPECT_EQ(first->next_with("handover")["handover"]["args"], Json({"app", "x"}));

  // A peer that connects and stays silent holds nobody up.
  int silent = testing::connect_instance(socket_path());
  ASSERT_GE(silent, 0);

  // The silent connection stays open during this whole hand-over and is closed only at the end of
  // the test.
  hand_over({kLink});
  auto next = first->next_with("handover");
  EXPECT_EQ(next["handover"]["args"], Json({kHarness, kLink}));
  EXPECT_EQ(first->next(), link_event(kLink));
  ::close(silent);
}

TEST_F(SingleInstanceProcess, PeersOfAnotherUserAreDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto first = start_first();
  // Open the way so that only the peer check stands between them.
  fs::permissions(root_, fs::perms::all);
  // Connecting needs search permission on each folder of the path and write permission on the
  // socket itself.
  fs::permissions(root_ / "run", fs::perms::all);
  fs::permissions(socket_path(), fs::perms::all);

  pid_t child = ::fork();
  // The child leaves through _exit on every path, so it never runs the test's teardown. Its codes:
  // 0 dropped without answer, 1 answered, 2 could not change user, 3 could not connect.
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    Bytes frame = encode_frame({kHandOverId, handover_data("/", {"app", kLink + "-foreign"})});
    (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    std::uint8_t answer = 0;
    ::_exit(::read(fd, &answer, 1) == 1 ? 1 : 0);  // 0: dropped without answer
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  hand_over({kLink});
  // Had the other user's message been accepted, its link ending in `-foreign` would be the first
  // event here.
  EXPECT_EQ(first->next_with("emit"), link_event(kLink));
}

TEST_F(SingleInstanceProcess, SimultaneousLaunchesMakeOneFirstInstance) {
  std::vector<std::unique_ptr<Launch>> launches;
  for (int i = 0; i < 4; ++i)
    launches.push_back(std::make_unique<Launch>(kHarness, std::vector<std::string>{kLink + std::to_string(i)}, env_for(root_)));

  Launch* first = nullptr;
  std::set<std::string> handed_over;
  // Any of the four may win, so each one is read until it prints a role or its output ends. The
  // winner's own link, emitted during setup, lands in `lines` and is left out of the comparison
  // below.
  for (int i = 0; i < 4; ++i) {
    std::vector<Json> lines;
    std::optional<Json> line;
    while ((line = launches[i]->next()) && !line->contains("role")) lines.push_back(*line);
    if (line) {
      EXPECT_EQ((*line)["role"], "first");
      EXPECT_EQ(first, nullptr) << "two first instances";
      first = launches[i].get();
    } else {
      EXPECT_EQ(launches[i]->wait(), 0);
      EXPECT_EQ(lines, std::vector<Json>{Json({{"exit_now", 0}})});
      handed_over.insert(kLink + std::to_string(i));
    }
  }
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(handed_over.size(), 3u);
  std::set<std::string> arrived;
  // Exactly three events are read and compared with three distinct links, so a link delivered
  // twice would leave another one missing. Sets are used because the order among simultaneous
  // launches is open.
  for (int i = 0; i < 3; ++i) arrived.insert(first->next_with("emit")["payload"][0].get<std::string>());
  EXPECT_EQ(arrived, handed_over);
}

// While another process holds the lock a launch never runs beside it: it
// hands over within its window or ends with 101, and says why.
TEST_F(SingleInstanceProcess, HeldLockWithNobodyAnsweringEndsWithAFailure) {
  int fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file, so the launch, which opens the lock file anew, finds it
  // taken. O_CLOEXEC keeps this descriptor from passing into the launched program.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  Launch launch(kHarness, {kLink}, env_for(root_, {"TSL_HARNESS_HANDOVER_MS=300"}));
  EXPECT_EQ(launch.rest(), std::vector<Json>{Json({{"failed", "another instance is running but did not take the "
                                                               "hand-over within 300 ms"}})});
  EXPECT_EQ(launch.wait(), 101);
  // A launch that did not get the lock must not leave a socket behind.
  EXPECT_FALSE(fs::exists(socket_path()));
  ::close(fd);
}

TEST_F(SingleInstanceProcess, StoppedFirstInstanceTakesOnlyTheLaunchesThatStillWait) {
  auto first = start_first();
  // A stopped process keeps its lock and its listening socket, but it accepts and answers nothing
  // until SIGCONT.
  first->signal(SIGSTOP);
  {
    Launch gave_up(kHarness, {kLink + "-late"}, env_for(root_, {"TSL_HARNESS_HANDOVER_MS=400"}));
    auto lines = gave_up.rest();
    EXPECT_EQ(gave_up.wait(), 101);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains("failed")) << lines[0];
  }
  // Without the override this launch tries for kHandOverWindow, which has to outlast the sleep
  // below.
  Launch waits(kHarness, {kLink + "-waited"}, env_for(root_));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(waits.running());
  first->signal(SIGCONT);
  EXPECT_EQ(waits.rest(), std::vector<Json>{Json({{"exit_now", 0}})});
  EXPECT_EQ(waits.wait(), 0);
  // The launch that gave up told its user so: its link never arrives.
  EXPECT_EQ(first->next_with("handover")["handover"]["args"], Json({kHarness, kLink + "-waited"}));
  // Read with next(), so an event for the `-late` link in between would fail the test.
  EXPECT_EQ(first->next(), link_event(kLink + "-waited"));
}

TEST_F(SingleInstanceProcess, HandOverAboveTheLimitIsRefusedAndTheFirstGoesOn) {
  auto first = start_first();
  ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  testing::TestHost host;
  SingleInstanceState state;
  // One argument already fills the limit, so the folder and `app` push the whole over it.
  const std::vector<std::string> args{"app", std::string(kHandOverMaxData, 'x')};
  try {
    // Setup runs inside the test process here, which is why XDG_RUNTIME_DIR was pointed at this
    // test's folder. If it took the path to exit_now instead, TestHost would throw a logic_error,
    // which the catch below does not take, and the test would fail.
    single_instance_setup(host, state, nullptr, args, "/", std::chrono::milliseconds(2000));
    ADD_FAILURE() << "an oversize hand-over was not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "the command line is too long to hand over to the running instance (" +
                                         std::to_string(handover_data("/", args).size()) + " bytes, at most " +
                                         std::to_string(kHandOverMaxData) + ")");
  }
  EXPECT_EQ(state.role, SingleInstanceState::Role::Unset);
  hand_over({kLink});
  EXPECT_EQ(first->next_with("handover")["handover"]["args"], Json({kHarness, kLink}));
  EXPECT_EQ(first->next(), link_event(kLink));
}

}  // namespace
}  // namespace tsl
