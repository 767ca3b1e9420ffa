// The main window under metacity, a compositing window manager: GTK draws
// its frame (no title bar of the manager's, a shadow margin around the
// page), its edges resize it down to the minimum size, and it maximises
// without the margin. A screenshot of the screen is kept under the build
// folder (screenshots/window-frame.png).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "launch.h"

// Xlib's macros (None, Bool, Status) clash with anything included after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tsl {
namespace {

namespace fs = std::filesystem;
using testing::env_for;
using testing::kHangGuard;
using testing::Launch;
using testing::VirtualDisplay;

const std::string kApp = TSL_APP_EXE;
constexpr int kWidth = 1400, kHeight = 800, kMinWidth = 800;
constexpr unsigned long kBackdrop = 0xB0C4DE;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// Left, right, top, bottom: the margin GTK keeps around the visible window.
using Extents = std::array<long, 4>;

template <typename Probe>
auto wait_until(Probe probe, std::chrono::milliseconds limit = kHangGuard) -> decltype(probe()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto value = probe();
    if (value || std::chrono::steady_clock::now() > deadline) return value;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class WindowFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    x_ = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(x_, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    char tmpl[] = "/tmp/tsl-window-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directory(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    fs::create_directory(root_ / "data");

    wm_ = std::make_unique<Launch>("/usr/bin/metacity", std::vector<std::string>{"--replace"},
                                   env_for(root_, {"DISPLAY=" + display_.name()}), (root_ / "wm-stderr").string());
    // Managed and composited: the manager names itself and owns the
    // compositing selection.
    const Atom compositing = XInternAtom(x_, "_NET_WM_CM_S0", False);
    ASSERT_TRUE(wait_until([&] { return XGetSelectionOwner(x_, compositing) != 0; })) << "metacity is not compositing";

    // A light desktop below every window, so that a shadow shows against it.
    XSetWindowAttributes backdrop{};
    backdrop.background_pixel = kBackdrop;
    ::Window desktop = XCreateWindow(x_, DefaultRootWindow(x_), 0, 0, DisplayWidth(x_, 0), DisplayHeight(x_, 0), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &backdrop);
    Atom type = XInternAtom(x_, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(x_, desktop, XInternAtom(x_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    XMapWindow(x_, desktop);
    XSync(x_, False);
  }
  void TearDown() override {
    app_.reset();
    wm_.reset();
    if (x_) XCloseDisplay(x_);
    if (HasFailure()) {
      for (const char* name : {"stderr", "wm-stderr"}) {
        std::ifstream in(root_ / name);
        std::cerr << "--- " << name << ":\n" << in.rdbuf();
      }
    }
    fs::remove_all(root_);
  }

  std::optional<std::vector<long>> cardinals(::Window window, const char* name) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x_, window, XInternAtom(x_, name, False), 0, 64, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success || !data)
      return std::nullopt;
    std::vector<long> values(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    XFree(data);
    return values;
  }

  // The application's top-level window, once the manager lists it.
  ::Window app_window() {
    return wait_until([&]() -> ::Window {
      auto clients = cardinals(DefaultRootWindow(x_), "_NET_CLIENT_LIST");
      for (long client : clients.value_or(std::vector<long>{})) {
        auto pid = cardinals(client, "_NET_WM_PID");
        if (pid && !pid->empty() && pid->front() == app_->pid()) return static_cast<::Window>(client);
      }
      return 0;
    });
  }

  Box box_of(::Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x_, window, &attributes);
    ::Window child;
    Box box{0, 0, attributes.width, attributes.height};
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &box.x, &box.y, &child);
    return box;
  }

  Extents extents_of(::Window window) {
    auto values = cardinals(window, "_GTK_FRAME_EXTENTS").value_or(std::vector<long>{0, 0, 0, 0});
    if (values.size() != 4) return {0, 0, 0, 0};
    return {values[0], values[1], values[2], values[3]};
  }

  // The size that the writer sees: the window without GTK's margin.
  std::pair<int, int> visible_size(::Window window) {
    Box box = box_of(window);
    Extents e = extents_of(window);
    return {box.width - static_cast<int>(e[0] + e[1]), box.height - static_cast<int>(e[2] + e[3])};
  }

  void drag(int from_x, int from_y, int to_x, int to_y) {
    XTestFakeMotionEvent(x_, -1, from_x, from_y, CurrentTime);
    XSync(x_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XSync(x_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int step = 1; step <= 4; ++step) {
      XTestFakeMotionEvent(x_, -1, from_x + (to_x - from_x) * step / 4, from_y + (to_y - from_y) * step / 4,
                           CurrentTime);
      XSync(x_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XSync(x_, False);
  }

  // Waits until the visible size is `expected` and answers the last one seen.
  std::pair<int, int> settles_at(::Window window, std::pair<int, int> expected) {
    std::pair<int, int> seen;
    wait_until(
        [&] {
          seen = visible_size(window);
          return seen == expected;
        },
        std::chrono::seconds(5));
    return seen;
  }

  unsigned long pixel_at(int x, int y) {
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  void save_screenshot(const fs::path& file) {
    const int width = DisplayWidth(x_, 0), height = DisplayHeight(x_, 0);
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    GdkPixbuf* shot = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        guchar* p = pixels + y * stride + x * 3;
        p[0] = (pixel >> 16) & 0xFF;
        p[1] = (pixel >> 8) & 0xFF;
        p[2] = pixel & 0xFF;
      }
    }
    XDestroyImage(image);
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
  }

  static VirtualDisplay display_;
  Display* x_ = nullptr;
  fs::path root_;
  std::unique_ptr<Launch> wm_;
  std::unique_ptr<Launch> app_;
};

VirtualDisplay WindowFrame::display_;

TEST_F(WindowFrame, GtkDrawsTheFrameAndItsEdgesResizeTheWindow) {
  app_ = std::make_unique<Launch>(kApp, std::vector<std::string>{}, env_for(root_, {"DISPLAY=" + display_.name()}),
                                  (root_ / "stderr").string());
  ::Window window = app_window();
  ASSERT_NE(window, 0u) << "no managed window of the application";
  ASSERT_EQ(settles_at(window, {kWidth, kHeight}), std::make_pair(kWidth, kHeight));

  // No frame of the manager's; a margin of GTK's own on every side, on a
  // visual with alpha so that the margin holds a shadow.
  auto motif = cardinals(window, "_MOTIF_WM_HINTS");
  ASSERT_TRUE(motif && motif->size() >= 3);
  EXPECT_TRUE((*motif)[0] & 2) << "decorations are set in the hints";
  EXPECT_EQ((*motif)[2], 0) << "the manager must draw no decorations";
  const Extents margin = extents_of(window);
  for (long side : margin) EXPECT_GT(side, 0);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x_, window, &attributes);
  EXPECT_EQ(attributes.depth, 32);

  // The margin holds a shadow: darker than the backdrop just outside the
  // visible window, in every channel.
  Box box = box_of(window);
  const int right = box.x + box.width - margin[1], bottom = box.y + box.height - margin[3];
  const int middle_y = box.y + box.height / 2;
  EXPECT_TRUE(wait_until([&] {
    unsigned long shadow = pixel_at(right + 2, middle_y);
    return shadow != 0 && (shadow & 0xFF0000) < (kBackdrop & 0xFF0000) && (shadow & 0xFF00) < (kBackdrop & 0xFF00) &&
           (shadow & 0xFF) < (kBackdrop & 0xFF);
  }, std::chrono::seconds(5)))
      << std::hex << "beside the window: " << pixel_at(right + 2, middle_y) << ", the backdrop: " << kBackdrop;
  // Keep a screenshot once the page has painted over GTK's background and
  // then past its first plain fill (the view shows whatever comes first).
  const unsigned long gtk_background = pixel_at(box.x + margin[0] + 1, box.y + margin[2] + 1);
  const int middle_x = box.x + box.width / 2;
  wait_until([&] { return pixel_at(middle_x, middle_y) != gtk_background; }, std::chrono::seconds(20));
  const unsigned long first_fill = pixel_at(middle_x, middle_y);
  wait_until([&] { return pixel_at(middle_x, middle_y) != first_fill; }, std::chrono::seconds(10));
  save_screenshot(fs::path(TSL_TEST_BINARY_DIR) / "screenshots" / "window-frame.png");

  // The right edge and the bottom edge, grabbed in GTK's margin just outside
  // the visible window.
  drag(right + 3, middle_y, right + 3 + 150, middle_y);
  EXPECT_EQ(settles_at(window, {kWidth + 150, kHeight}), std::make_pair(kWidth + 150, kHeight));
  box = box_of(window);
  drag(middle_x, bottom + 3, middle_x, bottom + 3 + 100);
  EXPECT_EQ(settles_at(window, {kWidth + 150, kHeight + 100}), std::make_pair(kWidth + 150, kHeight + 100));

  // Never below the minimum size.
  box = box_of(window);
  const int left = box.x + static_cast<int>(margin[0]);
  drag(left - 3, box.y + box.height / 2, left - 3 + 1200, box.y + box.height / 2);
  EXPECT_EQ(settles_at(window, {kMinWidth, kHeight + 100}), std::make_pair(kMinWidth, kHeight + 100));

  // Maximised (the request the page's button makes through GTK), the window
  // fills the screen and keeps no margin.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x_, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;
  XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x_);
  EXPECT_TRUE(wait_until([&] { return extents_of(window) == Extents{0, 0, 0, 0}; }, std::chrono::seconds(5)))
      << "a maximised window keeps a margin";
  const std::pair<int, int> screen{DisplayWidth(x_, 0), DisplayHeight(x_, 0)};
  EXPECT_EQ(settles_at(window, screen), screen);
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace tsl
