/*
 * Checks the drawn default icon at chosen points, then compares the whole picture with the PNG
 * file from the build. Both tests treat the icon as rows of four-byte RGBA pixels without padding.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstring>

#include "config/default_icon.h"

namespace {

using Pixel = std::array<int, 4>;

// The pixel (16, 256) starts at byte (256 * 512 + 16) * 4 = 524352. Coordinates are not checked
// and must lie inside the icon. The channels become int so that failure messages print numbers,
// not characters.
Pixel pixel_at(const tsl::Bytes& icon, int x, int y) {
  const auto* p = &icon[(static_cast<std::size_t>(y) * tsl::kDefaultIconSize + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The drawing skips work far from each shape; every part of the picture must
// still be there, with soft edges.
TEST(DefaultIcon, TileWithAPageAndThreeLinesOfText) {
  const tsl::Bytes icon = tsl::make_default_icon();
  ASSERT_EQ(icon.size(), 512u * 512u * 4u);

  struct Case {
    int x, y;
    const char* what;
    bool (*holds)(const Pixel&);
  };
  auto transparent = [](const Pixel& p) { return p[3] == 0; };
  auto soft = [](const Pixel& p) { return p[3] > 0 && p[3] < 255; };
  auto teal = [](const Pixel& p) { return p[3] == 255 && p[2] > 100 && p[0] < 40; };
  auto white = [](const Pixel& p) { return p == Pixel{255, 255, 255, 255}; };
  // The page's rim blends into the opaque tile, so alpha stays 255 and red lies between the two
  // colours. At the tile's own rim it is alpha that varies, as soft checks.
  auto pale = [](const Pixel& p) { return p[0] > 40 && p[0] < 255 && p[3] == 255; };
  auto ink = [](const Pixel& p) { return p == Pixel{40, 60, 70, 255}; };
  // Neighbouring points pin the edges down: x = 15 is clear and 16 is teal, 183 is white and 184
  // is already the line's rim.
  const Case cases[] = {
      {0, 0, "outside the tile", transparent},
      {15, 256, "left of the tile", transparent},
      {16, 256, "the tile's left edge", teal},
      {30, 30, "the tile's rounded corner", transparent},
      {100, 16, "the rim of the tile's corner", soft},
      {256, 40, "the tile above the page", teal},
      {256, 130, "the page", white},
      {137, 97, "beside the page's rounded corner", teal},
      {146, 97, "the rim of the page's corner", pale},
      {250, 190, "the first line", ink},
      {200, 254, "the second line", ink},
      {320, 318, "the third line", ink},
      {184, 190, "the first line's rounded end", pale},
      {183, 190, "before the first line", white},
      {320, 254, "beyond the shorter second line", white},
  };
  for (const auto& c : cases) {
    Pixel p = pixel_at(icon, c.x, c.y);
    EXPECT_TRUE(c.holds(p)) << c.what << " at " << c.x << "," << c.y << ": " << p[0] << " " << p[1]
                            << " " << p[2] << " " << p[3];
  }
}

// The installed icon (the build writes it for `make install`) is the window's
// own, pixel for pixel, so the launcher and the window show one picture.
TEST(DefaultIcon, TheInstalledIconIsTheWindowsIcon) {
  GError* error = nullptr;
  GdkPixbuf* png =
      gdk_pixbuf_new_from_file(TSL_TEST_BINARY_DIR "/icons/tessolane-screenwriting.png", &error);
  ASSERT_NE(png, nullptr) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(png), tsl::kDefaultIconSize);
  ASSERT_EQ(gdk_pixbuf_get_height(png), tsl::kDefaultIconSize);
  // Together with the size checks this guards the comparison below, which reads four bytes per
  // pixel; without alpha there would be three.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  const tsl::Bytes icon = tsl::make_default_icon();
  const guchar* pixels = gdk_pixbuf_read_pixels(png);
  // Rows of a pixbuf may be padded, so they are compared one at a time by its stride.
  int stride = gdk_pixbuf_get_rowstride(png);
  int rows_differing = 0;
  for (int y = 0; y < tsl::kDefaultIconSize; ++y)
    if (std::memcmp(pixels + y * stride, &icon[static_cast<std::size_t>(y) * tsl::kDefaultIconSize * 4],
                    tsl::kDefaultIconSize * 4) != 0)
      ++rows_differing;
  EXPECT_EQ(rows_differing, 0);
  g_object_unref(png);
}

}  // namespace
