// Writes the application's icon as a PNG file: the same drawing that the
// window carries, for the icon theme that launchers and window lists read.
// usage: app-icon <output.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>

#include "config/default_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  tsl::Bytes pixels = tsl::make_default_icon();
  constexpr int n = tsl::kDefaultIconSize;
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, n, n,
                                             n * 4, nullptr, nullptr);
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(icon, argv[1], "png", &error, nullptr);
  g_object_unref(icon);
  if (!saved) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "cannot write");
    if (error) g_error_free(error);
    return 1;
  }
  return 0;
}
