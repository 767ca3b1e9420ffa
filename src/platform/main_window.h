// The application's frameless GTK window with the web view that fills it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "config/context.h"
#include "core/host.h"

namespace tsl {

// How the window looks before its page has drawn anything.
struct FirstLook {
  std::string colour;       // "#rgb" or "#rrggbb" for the window and the view; the toolkit's when empty
  std::string page_script;  // put into the page before its own code; none when empty
};

class MainWindow final : public Window {
 public:
  // Builds the window, still without its view. `on_destroyed` runs once,
  // when the window is gone (closed by the user or by close()).
  MainWindow(const WindowSettings& settings, const Bytes& icon_rgba, int icon_size,
             const FirstLook& look, std::function<void()> on_destroyed);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  std::string label() const override { return label_; }
  void minimize() override;
  void toggle_maximize() override;
  // Closes without asking the page: the page asked for it, or gave no answer.
  void close() override;
  void start_dragging() override;
  void hold_close() override;
  // Asked before the window closes by any other way (its title bar, the
  // window manager, a key): true when the page was asked and will answer,
  // so the window stays open for now.
  void set_close_guard(std::function<bool()> ask_page) { ask_page_ = std::move(ask_page); }

  // Shows the window in its first look and runs `then` from the event loop
  // once that frame is drawn (soon, for a window that is not to be visible
  // or is never drawn). Building the view and starting the page take the
  // better part of a start; the window is on screen meanwhile.
  void show_first_frame(std::function<void()> then);
  // Builds the view that fills the window. It is built as controlled by
  // automation when `automation` is set, which WebDriver requires of the view
  // it is handed.
  void attach_view(WebKitWebContext* context, bool automation);
  WebKitWebView* view() const { return view_; }
  bool alive() const { return window_ != nullptr; }
  // Loads `url` and shows the window with its view.
  void open(const std::string& url);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  void stop_waiting();

  std::string label_;
  bool visible_;
  int min_width_, min_height_;
  FirstLook look_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void()> on_destroyed_;
  std::function<bool()> ask_page_;
  bool close_confirmed_ = false;
  guint answer_timer_ = 0;  // waiting for the page to take up a close request
};

}  // namespace tsl
