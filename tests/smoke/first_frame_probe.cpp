// Launches a program on the current X display and watches its window's
// pixels from outside: when the window first shows (any colour other than
// what the screen had before), when the whole window first shows a given
// colour, and every change of colours on the way. Optionally saves PNG
// screenshots of the window's area at a fixed interval, to look at.
//
// usage: first_frame_probe [--colour #rrggbb] [--area WxH] [--for MS]
//                          [--shots DIR --every MS] -- program [args...]
// Prints, in milliseconds after the launch:
//   change <ms> <colours>   each time the set of colours at the sample points changes
//   first frame <ms>        the window's first frame (every sample point changed)
//   colour <ms>             every sample point in the colour (with --colour)
//   before colour: <colours>|none   what the window showed before the colour
// and ends the program (SIGTERM) once the colour has shown (or, with
// --shots, after --for). Exits 1 when the colour never showed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  long colour = -1;
  int width = 1400, height = 800;
  long for_ms = 15000;
  std::string shots;
  long every_ms = 0;
  char** program = nullptr;
};

long parse_colour(const char* text) {
  if (text[0] != '#' || std::strlen(text) != 7) return -1;
  char* end = nullptr;
  long value = std::strtol(text + 1, &end, 16);
  return *end == '\0' ? value : -1;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--") {
      if (i + 1 >= argc) return false;
      o.program = argv + i + 1;
      return true;
    }
    if (a == "--colour") {
      o.colour = parse_colour(next());
      if (o.colour < 0) return false;
    } else if (a == "--area") {
      if (std::sscanf(next(), "%dx%d", &o.width, &o.height) != 2) return false;
    } else if (a == "--for") {
      o.for_ms = std::atol(next());
    } else if (a == "--shots") {
      o.shots = next();
    } else if (a == "--every") {
      o.every_ms = std::atol(next());
    } else {
      return false;
    }
  }
  return false;
}

// One pixel as 0xRRGGBB (the 24-bit true-colour visual of Xvfb).
long pixel_at(Display* display, Window root, int x, int y) {
  XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  long value = static_cast<long>(XGetPixel(image, 0, 0) & 0xffffff);
  XDestroyImage(image);
  return value;
}

bool near(long a, long b) {
  for (int shift : {0, 8, 16})
    if (std::abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff)) > 2) return false;
  return true;
}

void save_shot(Display* display, Window root, const Options& o, long ms) {
  XImage* image = XGetImage(display, root, 0, 0, o.width, o.height, AllPlanes, ZPixmap);
  if (!image) return;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, o.width, o.height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      guchar* out = pixels + y * stride + x * 3;
      out[0] = (p >> 16) & 0xff;
      out[1] = (p >> 8) & 0xff;
      out[2] = p & 0xff;
    }
  XDestroyImage(image);
  char name[64];
  std::snprintf(name, sizeof name, "/shot-%05ld.png", ms);
  gdk_pixbuf_save(pixbuf, (o.shots + name).c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

std::string colours_text(const std::set<long>& colours) {
  std::string text;
  for (long c : colours) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s#%06lx", text.empty() ? "" : " ", c);
    text += hex;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s [--colour #rrggbb] [--area WxH] [--for MS] [--shots DIR --every MS] "
                 "-- program [args...]\n",
                 argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);

  // Five columns by three rows over the window: the title bar's row, the
  // middle and the bottom edge; clear of the page's window buttons at the
  // top right.
  std::vector<std::pair<int, int>> points;
  for (int y : {14, o.height / 2, o.height - 20})
    for (int i = 0; i < 5; ++i) points.emplace_back(20 + i * (o.width - 180) / 4, y);
  std::vector<long> before;
  for (auto [x, y] : points) before.push_back(pixel_at(display, root, x, y));

  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(o.program[0], o.program);
    std::perror("exec");
    _exit(127);
  }
  auto elapsed_ms = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() / 1000.0;
  };

  std::set<long> last, strays;
  bool shown = false, coloured = false;
  long next_shot = 0;
  int status = 0;
  while (elapsed_ms() < o.for_ms) {
    if (waitpid(child, &status, WNOHANG) == child) {
      child = 0;
      std::printf("ended %.1f\n", elapsed_ms());
      break;
    }
    double now = elapsed_ms();
    std::set<long> colours;
    bool all_changed = true, all_colour = o.colour >= 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      long p = pixel_at(display, root, points[i].first, points[i].second);
      colours.insert(p);
      if (p == before[i]) all_changed = false;
      if (o.colour >= 0 && !near(p, o.colour)) {
        all_colour = false;
        if (!coloured && p != before[i]) strays.insert(p);
      }
    }
    if (colours != last) {
      std::printf("change %.1f %s\n", now, colours_text(colours).c_str());
      last = colours;
    }
    if (!shown && all_changed) {
      shown = true;
      std::printf("first frame %.1f\n", now);
    }
    if (!coloured && all_colour) {
      coloured = true;
      std::printf("colour %.1f\n", now);
      if (o.shots.empty()) break;
    }
    if (!o.shots.empty() && o.every_ms > 0 && now >= next_shot) {
      save_shot(display, root, o, static_cast<long>(now));
      next_shot += o.every_ms;
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (o.colour >= 0)
    std::printf("before colour: %s\n", strays.empty() ? "none" : colours_text(strays).c_str());
  if (child > 0) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  XCloseDisplay(display);
  return o.colour < 0 || coloured ? 0 : 1;
}
