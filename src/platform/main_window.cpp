#include "platform/main_window.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "assets/app_protocol.h"
#include "platform/milestones.h"
#include "platform/rendering_policy.h"

namespace tsl {

namespace {

// A dropped file or a plain link would otherwise replace the application with
// whatever it names; new windows are never opened by the view itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool empty_frame = uri == "about:blank" || uri == "about:srcdoc";
  if (is_app_url(uri) || empty_frame) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Quiet unless G_MESSAGES_DEBUG names the domain; tests and benchmarks use it
// to see when the page has loaded.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* title = webkit_web_view_get_title(view);
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "page loaded: %s title=\"%s\" at %" G_GINT64_FORMAT " us",
        webkit_web_view_get_uri(view), title ? title : "", g_get_real_time());
}

// Themes give a title bar a height, a padding and a background of its own,
// and a window without a compositor ("solid-csd") a drawn border around the
// page; the page is the whole window.
constexpr const char* kFrameStyle =
    "#page-title-bar { min-height: 0; padding: 0; margin: 0; border: none; background: none; "
    "box-shadow: none; } "
    ".solid-csd decoration { padding: 0; margin: 0; border: none; box-shadow: none; }";

// The page draws the whole title bar. An empty title bar of our own turns on
// client-side decorations: under a compositing window manager GTK then keeps
// a margin around the window that holds its shadow and its resize edges.
// gtk_window_set_decorated(FALSE) would lose both.
void use_page_title_bar(GtkWindow* window) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_name(bar, "page-title-bar");
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kFrameStyle, -1, nullptr);
  for (GtkWidget* widget : {bar, GTK_WIDGET(window)})
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  gtk_window_set_titlebar(window, bar);
}

// The window, and the view until its page paints, show the colour in which
// the page's splash starts, so no toolkit grey or blank white comes first.
void paint_window(GtkWindow* window, const std::string& colour) {
  std::string css = "window.background { background-color: " + colour + "; }";
  GtkCssProvider* style = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(style, css.c_str(), -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(style), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
}

void paint_view(WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba{};
  if (!gdk_rgba_parse(&rgba, colour.c_str())) return;
  rgba.alpha = 1.0;
  webkit_web_view_set_background_color(view, &rgba);
}

// The page names the moment its first view is painted; only that fixed name
// is logged, never text of the page's choosing.
void on_page_milestone(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* name = jsc_value_to_string(value);
  if (std::string_view(name) == "first view painted") log_milestone("first view painted");
  g_free(name);
}

}  // namespace

MainWindow::MainWindow(const WindowSettings& settings, const Bytes& icon_rgba, int icon_size,
                       const FirstLook& look, std::function<void()> on_destroyed)
    : label_(settings.label),
      visible_(settings.visible),
      min_width_(std::max(settings.min_width, 0)),
      min_height_(std::max(settings.min_height, 0)),
      look_(look),
      on_destroyed_(std::move(on_destroyed)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_default_size(window_, settings.width, settings.height);

  gtk_window_set_resizable(window_, settings.resizable);
  if (!settings.decorations) use_page_title_bar(window_);
  gtk_window_set_deletable(window_, settings.closable);
  gtk_window_set_accept_focus(window_, settings.focus);
  if (icon_size > 0 && icon_rgba.size() == static_cast<std::size_t>(icon_size) * icon_size * 4) {
    GBytes* pixels = g_bytes_new(icon_rgba.data(), icon_rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon_size,
                                                icon_size, icon_size * 4);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
    g_bytes_unref(pixels);
  }
  if (!look_.colour.empty()) paint_window(window_, look_.colour);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
}

namespace {

// A page that does not take up a close request within this long is hung:
// the window closes without it.
constexpr guint kCloseAnswerMs = 5000;

}  // namespace

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->close_confirmed_ || !window->ask_page_) return FALSE;
  if (window->answer_timer_) return TRUE;  // asked already; the answer or the limit decides
  if (!window->ask_page_()) return FALSE;
  window->answer_timer_ = g_timeout_add(
      kCloseAnswerMs,
      [](gpointer self) -> gboolean {
        auto* window = static_cast<MainWindow*>(self);
        window->answer_timer_ = 0;
        window->close();
        return G_SOURCE_REMOVE;
      },
      window);
  return TRUE;
}

void MainWindow::stop_waiting() {
  if (answer_timer_) g_source_remove(answer_timer_);
  answer_timer_ = 0;
}

void MainWindow::hold_close() { stop_waiting(); }

namespace {

// A window that is mapped but not drawn (hidden by the window manager) must
// not hold back the page for long.
constexpr guint kFirstFrameWaitMs = 250;

struct AfterFrame {
  gpointer window = nullptr;  // weak: null once the window is gone
  std::function<void()> then;
  gulong draw_handler = 0;
  guint timeout = 0;
};

void stop_waiting(AfterFrame* after) {
  if (after->window) {
    g_signal_handler_disconnect(after->window, after->draw_handler);
    g_object_remove_weak_pointer(G_OBJECT(after->window), &after->window);
    after->window = nullptr;
  }
  if (after->timeout) g_source_remove(after->timeout);
  after->timeout = 0;
}

// From the loop, after the frame's drawing: sent to the server first.
gboolean run_after_frame(gpointer data) {
  std::unique_ptr<AfterFrame> after(static_cast<AfterFrame*>(data));
  gdk_display_flush(gdk_display_get_default());
  after->then();
  return G_SOURCE_REMOVE;
}

gboolean on_first_draw(GtkWidget*, cairo_t*, gpointer data) {
  auto* after = static_cast<AfterFrame*>(data);
  stop_waiting(after);
  // Ahead of the loop's idle work: the page waits on this.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_after_frame, after, nullptr);
  return FALSE;
}

gboolean on_first_frame_late(gpointer data) {
  auto* after = static_cast<AfterFrame*>(data);
  after->timeout = 0;  // this source ends with the call
  stop_waiting(after);
  return run_after_frame(after);
}

}  // namespace

void MainWindow::show_first_frame(std::function<void()> then) {
  auto* after = new AfterFrame{nullptr, std::move(then)};
  if (!window_ || !visible_) {
    g_idle_add(run_after_frame, after);
    return;
  }
  after->window = window_;
  g_object_add_weak_pointer(G_OBJECT(window_), &after->window);
  after->draw_handler = g_signal_connect_after(window_, "draw", G_CALLBACK(on_first_draw), after);
  after->timeout = g_timeout_add(kFirstFrameWaitMs, on_first_frame_late, after);
  gtk_widget_show(GTK_WIDGET(window_));
}

void MainWindow::attach_view(WebKitWebContext* context, bool automation) {
  if (!window_ || view_) return;
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE,
                                       nullptr));
  GraphicsReport graphics = read_graphics_report();
  apply_rendering_policy(webkit_web_view_get_settings(view_), choose_rendering_policy(graphics));
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "%s", describe_rendering_policy(graphics).c_str());
  if (!look_.colour.empty()) paint_view(view_, look_.colour);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The minimum is the page's: window-wide geometry hints would also count
  // the shadow margin that GTK draws around it.
  if (min_width_ > 0 || min_height_ > 0)
    gtk_widget_set_size_request(GTK_WIDGET(view_), min_width_, min_height_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  g_signal_connect(content, "script-message-received::milestone", G_CALLBACK(on_page_milestone),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "milestone");
  if (!look_.page_script.empty()) {
    WebKitUserScript* script = webkit_user_script_new(
        look_.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // A WebDriver session that ends closes its browsing context this way.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->stop_waiting();
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (auto done = std::move(window->on_destroyed_)) done();
}

MainWindow::~MainWindow() {
  if (window_) {
    on_destroyed_ = nullptr;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::open(const std::string& url) {
  if (!window_ || !view_) return;
  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (!visible_) gtk_widget_hide(GTK_WIDGET(window_));
}

void MainWindow::minimize() {
  if (window_) gtk_window_iconify(window_);
}

void MainWindow::toggle_maximize() {
  if (!window_) return;
  if (gtk_window_is_maximized(window_))
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
}

void MainWindow::close() {
  if (!window_) return;
  close_confirmed_ = true;
  gtk_window_close(window_);
}

// The page asks on a primary-button press in its drag region; the press is
// over by the time the request arrives as an event, so the pointer is read
// from the seat. Without a pressed button there is nothing to drag.
void MainWindow::start_dragging() {
  if (!window_) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk_window, nullptr, &mask);
  int button = (mask & GDK_BUTTON1_MASK)   ? 1
               : (mask & GDK_BUTTON2_MASK) ? 2
               : (mask & GDK_BUTTON3_MASK) ? 3
                                           : 0;
  if (button == 0) return;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, button, x, y, GDK_CURRENT_TIME);
}

}  // namespace tsl
