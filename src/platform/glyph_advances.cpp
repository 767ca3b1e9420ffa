/*
 * Holds three GTK font settings at fixed values: hinting off, style "hintnone", antialiasing on.
 * They are applied once, then again whenever a change notification finds them different.
 */
#include "platform/glyph_advances.h"

#include <cstring>
#include <initializer_list>

namespace tsl {

namespace {

constexpr const char* kHintStyle = "hintnone";

bool exact(GtkSettings* settings) {
  // -1 matches neither wanted value, so a setting left unread counts as different.
  gint hinting = -1, antialias = -1;
  gchar* style = nullptr;
  g_object_get(settings, "gtk-xft-hinting", &hinting, "gtk-xft-antialias", &antialias, "gtk-xft-hintstyle",
               &style, nullptr);
  bool same = hinting == 0 && antialias == 1 && style != nullptr && std::strcmp(style, kHintStyle) == 0;
  // `g_object_get` hands over a copy of the string.
  g_free(style);
  return same;
}

void apply(GtkSettings* settings) {
  // Setting the properties notifies `on_changed`, which calls back here; this check ends that
  // cycle.
  if (exact(settings)) return;
  // Values set by the application outrank the desktop's (XSETTINGS, X resources).
  g_object_set(settings, "gtk-xft-hinting", 0, "gtk-xft-hintstyle", kHintStyle, "gtk-xft-antialias", 1, nullptr);
}

void on_changed(GtkSettings* settings, GParamSpec*, gpointer) { apply(settings); }

}  // namespace

void keep_glyph_advances_exact(GtkSettings* settings) {
  if (!settings) return;
  apply(settings);
  for (const char* signal : {"notify::gtk-xft-hinting", "notify::gtk-xft-hintstyle", "notify::gtk-xft-antialias"})
    g_signal_connect(settings, signal, G_CALLBACK(on_changed), nullptr);
}

}  // namespace tsl
