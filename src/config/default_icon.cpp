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

}  // namespace

// A teal tile with a white script page and three lines of text on it.
Bytes make_default_icon() {
  constexpr int n = kDefaultIconSize;
  Bytes pixels(static_cast<std::size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double tile = rounded_rect(px, py, 16, 16, n - 16, n - 16, 96);
      double page = rounded_rect(px, py, 136, 96, n - 136, n - 96, 18);
      double line = 0;
      for (int row = 0; row < 3; ++row) {
        double top = 180 + row * 64;
        double right = row == 1 ? n - 216 : n - 184;
        line = std::max(line, rounded_rect(px, py, 184, top, right, top + 20, 10));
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
      p[0] = static_cast<std::uint8_t>(std::lround(r));
      p[1] = static_cast<std::uint8_t>(std::lround(g));
      p[2] = static_cast<std::uint8_t>(std::lround(b));
      p[3] = static_cast<std::uint8_t>(std::lround(255 * tile));
    }
  }
  return pixels;
}

}  // namespace tsl
