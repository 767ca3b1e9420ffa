// The least a GTK 3 + WebKitGTK program does to show a page: one window, one
// web view, one tiny page from a custom scheme. It logs the moment its page
// is painted the way the application does, so the start-up benchmark can set
// the two side by side.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/rendering_policy.h"

namespace {

// Paints a line of text, then reports at the second animation frame after it.
// The page's colour is the first argument's (default #333), so the
// first-frame benchmark can tell when the page is on screen; the text stands
// clear of the points it samples.
constexpr const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>minimal</title></head>
<body style="margin:0;background:PAGE_COLOUR"><div id="root" style="margin:40px"></div>
<script type="module">
document.getElementById("root").textContent = "first view";
let frames = 0;
const step = () => {
  if (++frames > 2) window.webkit.messageHandlers.milestone.postMessage("first view painted");
  else requestAnimationFrame(step);
};
requestAnimationFrame(step);
</script></body></html>)";

void log_at(const char* what) {
  std::fprintf(stderr, "%s at %" G_GINT64_FORMAT " us\n", what, g_get_real_time());
  std::fflush(stderr);
}

std::string page_text = kPage;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body =
      g_memory_input_stream_new_from_data(page_text.data(), page_text.size(), nullptr);
  webkit_uri_scheme_request_finish(request, body, page_text.size(), "text/html");
  g_object_unref(body);
}

void on_milestone(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  log_at("first view painted");
}

}  // namespace

int main(int argc, char** argv) {
  log_at("entry");
  gtk_init(&argc, &argv);
  // Only a plain #rgb or #rrggbb goes into the page.
  std::string colour = argc > 1 ? argv[1] : "#333";
  bool plain = (colour.size() == 4 || colour.size() == 7) && colour[0] == '#' &&
               colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  page_text.replace(page_text.find("PAGE_COLOUR"), 11, plain ? colour : "#333");
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "minimal", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "minimal");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 800);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  tsl::apply_rendering_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                              tsl::choose_rendering_policy(tsl::read_graphics_report()));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  g_signal_connect(content, "script-message-received::milestone", G_CALLBACK(on_milestone), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "milestone");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "minimal://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
