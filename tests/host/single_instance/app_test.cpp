// The real executable on a virtual display of its own: a second launch ends
// with 0 and maps no window, the lock passes on when the first instance ends
// or dies, and stray records leave the running instance alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "launch.h"
#include "single_instance/handover.h"

// Xlib's macros (None, Bool, Status) clash with anything included after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tsl {
namespace {

namespace fs = std::filesystem;
using testing::env_for;
using testing::kHangGuard;
using testing::Launch;
using testing::VirtualDisplay;

const std::string kApp = TSL_APP_EXE;
const std::string kLink = "tessolane-auth://callback?token=abc.def";

class SingleInstanceApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new VirtualDisplay();
    // Windows of a killed process vanish while we look at them: Xlib's
    // default handler would end the test process on that BadWindow.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    x_ = XOpenDisplay(display_->name().c_str());
    ASSERT_NE(x_, nullptr);
    char tmpl[] = "/tmp/tsl-si-app-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directory(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    fs::create_directory(root_ / "data");
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    if (HasFailure() && fs::exists(root_ / "stderr")) {
      std::ifstream in(root_ / "stderr");
      std::cerr << "--- application output:\n" << in.rdbuf();
    }
    fs::remove_all(root_);
  }

  fs::path socket_path() const { return root_ / "run" / "tessolane-screenwriting-sic"; }

  std::unique_ptr<Launch> launch(std::vector<std::string> args = {}, std::string display = "",
                                 const std::string& stderr_name = "stderr") {
    if (display.empty()) display = "DISPLAY=" + display_->name();
    return std::make_unique<Launch>(kApp, std::move(args), env_for(root_, {display, "WAYLAND_DISPLAY"}),
                                    (root_ / stderr_name).string());
  }

  // How many windows were mapped on the display while `during` ran.
  // Windows of the X client that owns `running` (the first instance) do not
  // count: it shows its window before it builds its view, and the toolkit
  // may map a helper of its own (off screen) meanwhile. Xvfb, started with
  // its default of 256 clients, gives each client 21 bits of ids: the bits
  // above them name the client.
  int maps_during(const std::function<void()>& during, ::Window running) {
    constexpr XID client_bits = ~XID{0x1fffff};
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, True);
    during();
    // The server has handled all of the ended clients' requests before this
    // round trip; a window they showed would be in the queue now.
    XSync(x_, False);
    int mapped = 0;
    while (XPending(x_)) {
      XEvent event;
      XNextEvent(x_, &event);
      mapped += event.type == MapNotify && (event.xmap.window & client_bits) != (running & client_bits);
    }
    return mapped;
  }

  // Waits for the mapped top-level window of `pid`.
  ::Window window_of(Launch& app) {
    const Atom pid_atom = XInternAtom(x_, "_NET_WM_PID", False);
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (std::chrono::steady_clock::now() < deadline && app.running()) {
      ::Window root_window, parent, *children = nullptr;
      unsigned count = 0;
      XQueryTree(x_, DefaultRootWindow(x_), &root_window, &parent, &children, &count);
      for (unsigned i = 0; i < count; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success && data) {
          bool match = items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == app.pid();
          XFree(data);
          XWindowAttributes attributes;
          if (match && XGetWindowAttributes(x_, children[i], &attributes) && attributes.map_state == IsViewable) {
            ::Window found = children[i];
            XFree(children);
            return found;
          }
        }
      }
      if (children) XFree(children);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no window of process " << app.pid();
    return 0;
  }

  // The instance answers once its event loop runs; any complete record gets
  // an answer, and id 0 means nothing.
  bool serves() {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
      int fd = testing::connect_instance(socket_path());
      if (fd >= 0) {
        ::close(fd);
        return testing::send_raw(socket_path(), encode_frame({0, {}})) == kAcknowledgement;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // A running first instance with its window.
  std::unique_ptr<Launch> start_first() {
    auto app = launch();
    EXPECT_NE(window_of(*app), 0u);
    EXPECT_TRUE(serves());
    return app;
  }

  void expect_hands_over(std::vector<std::string> args) {
    auto second = launch(std::move(args));
    EXPECT_EQ(second->wait(), 0);
  }

  void close_window(::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window, False, NoEventMask, &event);
    XFlush(x_);
  }

  static VirtualDisplay* display_;
  Display* x_ = nullptr;
  fs::path root_;
};

VirtualDisplay* SingleInstanceApp::display_ = nullptr;

TEST_F(SingleInstanceApp, SecondLaunchEndsWithZeroAndMapsNoWindow) {
  auto first = start_first();
  int mapped = maps_during(
      [&] {
        for (auto args : {std::vector<std::string>{}, std::vector<std::string>{kLink}}) {
          auto second = launch(args);
          EXPECT_EQ(second->wait(), 0);
        }
      },
      window_of(*first));
  EXPECT_EQ(mapped, 0);
  EXPECT_TRUE(first->running());
}

// A link opened from a terminal or a session script may come without any
// display: the hand-over happens before the display is needed.
TEST_F(SingleInstanceApp, LaunchWithoutADisplayHandsOver) {
  auto first = start_first();
  auto second = launch({kLink}, "DISPLAY");
  EXPECT_EQ(second->wait(), 0);
  EXPECT_TRUE(first->running());
}

TEST_F(SingleInstanceApp, LaunchWhileTheFirstIsStoppedEndsWithAFailureAndNoWindow) {
  auto first = start_first();
  ::Window window = window_of(*first);
  first->signal(SIGSTOP);
  int code = -1;
  int mapped = maps_during([&] { code = launch({kLink}, "", "stderr-second")->wait(); }, window);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(mapped, 0);
  std::ifstream in(root_ / "stderr-second");
  std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("another instance is running but did not take the hand-over within 10 s"), std::string::npos)
      << said;

  first->signal(SIGCONT);
  expect_hands_over({kLink});
  EXPECT_TRUE(first->running());
}

TEST_F(SingleInstanceApp, NextLaunchIsFirstOnceTheWindowClosed) {
  auto first = start_first();
  close_window(window_of(*first));
  EXPECT_EQ(first->wait(), 0);

  auto next = start_first();
  expect_hands_over({kLink});
  EXPECT_TRUE(next->running());
}

// Log-out (SIGHUP) and Ctrl+C (SIGINT) end the run in order, as a closed
// window does, and free the lock on the way.
TEST_F(SingleInstanceApp, QuitSignalsEndTheRunWithZero) {
  for (int number : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    auto first = start_first();
    first->signal(number);
    EXPECT_EQ(first->wait(), 0);
    EXPECT_FALSE(fs::exists(socket_path()));
  }
}

TEST_F(SingleInstanceApp, StaleSocketOfAKilledInstanceIsRecovered) {
  auto first = start_first();
  first->signal(SIGKILL);
  first->wait();
  ASSERT_TRUE(fs::exists(socket_path()));

  auto next = start_first();
  expect_hands_over({kLink});
  EXPECT_TRUE(next->running());
}

TEST_F(SingleInstanceApp, StrayRecordsLeaveTheRunningInstanceAlone) {
  auto first = start_first();
  const Bytes link_data = handover_data("/", {kApp, kLink});
  EXPECT_EQ(testing::send_raw(socket_path(), encode_frame({7, link_data})), kAcknowledgement);
  Bytes truncated = encode_frame({kHandOverId, link_data});
  truncated.resize(truncated.size() / 2);
  EXPECT_EQ(testing::send_raw(socket_path(), truncated), std::nullopt);
  EXPECT_EQ(testing::send_raw(socket_path(), Bytes(64, 0xFF)), std::nullopt);
  expect_hands_over({kLink});
  EXPECT_TRUE(first->running());
}

}  // namespace
}  // namespace tsl
