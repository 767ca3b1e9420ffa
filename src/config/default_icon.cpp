#include "config/default_icon.h"

#include <algorithm>
#include <cmath>

namespace tsl {

namespace {

// Coverage of a rounded rectangle at a pixel centre, softened over one pixel.
// The icon is drawn on the start-up path, so hypot runs only near the
// corners: farther out the coverage is 0, and along the edges the distance
// is the plain offset, which is what hypot gives there anyway.
double rounded_rect(double x, double y, double left, double top, double right, double bottom,
                    double radius) {
  double dx = std::max({left + radius - x, x - (right - radius), 0.0});
  double dy = std::max({top + radius - y, y - (bottom - radius), 0.0});
  if (dx >= radius + 0.5 || dy >= radius + 0.5) return 0.0;
  double offset = dx == 0 ? dy : dy == 0 ? dx : std::hypot(dx, dy);
  return std::clamp(0.5 - (offset - radius), 0.0, 1.0);
}

// Rounds half away from zero as std::lround does, for the non-negative
// channel values here, without a library call per channel.
std::uint8_t channel(double v) {
  int whole = static_cast<int>(v);
  return static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

}  // namespace

// A teal tile with a white script page and three lines of text on it.
Bytes make_default_icon() {
  constexpr int n = kDefaultIconSize;
  constexpr double kTextTop = 180, kLinePitch = 64, kLineHeight = 20;
  Bytes pixels(static_cast<std::size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    double py = y + 0.5;
    // Rows that no line of text reaches skip the three line shapes.
    bool text_row = py > kTextTop - 1 && py < kTextTop + 2 * kLinePitch + kLineHeight + 1;
    for (int x = 0; x < n; ++x) {
      double px = x + 0.5;
      double tile = rounded_rect(px, py, 16, 16, n - 16, n - 16, 96);
      double page = rounded_rect(px, py, 136, 96, n - 136, n - 96, 18);
      double line = 0;
      for (int row = 0; text_row && row < 3; ++row) {
        double top = kTextTop + row * kLinePitch;
        double right = row == 1 ? n - 216 : n - 184;
        line = std::max(line, rounded_rect(px, py, 184, top, right, top + kLineHeight, 10));
      }
      double shade = 1.0 - 0.25 * py / n;  // lighter at the top
      double r = 20 * shade, g = 128 * shade, b = 140 * shade;
      r += (255 - r) * page;
      g += (255 - g) * page;
      b += (255 - b) * page;
      r += (40 - r) * line;
      g += (60 - g) * line;
      b += (70 - b) * line;
      auto* p = &pixels[(static_cast<std::size_t>(y) * n + x) * 4];
      p[0] = channel(r);
      p[1] = channel(g);
      p[2] = channel(b);
      p[3] = channel(255 * tile);
    }
  }
  return pixels;
}

}  // namespace tsl
