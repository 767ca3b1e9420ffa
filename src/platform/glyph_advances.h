// How the toolkit asks WebKit to render fonts, set so that the page's text is
// laid out at the fonts' own advances.
#pragma once

#include <gtk/gtk.h>

namespace tsl {

// The page counts every line of a script at Courier Prime's design advance
// (1228/2048 em). WebKit rounds glyph advances to whole pixels whenever the
// desktop asks for hinted glyphs, and hints fully when antialiasing is off:
// the screen would then wrap lines elsewhere than the count and the PDF. So
// the process renders unhinted, antialiased text, whatever the desktop's
// font settings; set before the web context exists and held against later
// changes of a settings daemon.
void keep_glyph_advances_exact(GtkSettings* settings);

}  // namespace tsl
