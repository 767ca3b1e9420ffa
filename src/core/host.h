// What the host offers its services: the context, the resource table, events
// and channels toward the page, the main thread and the worker pool, window
// control and the end of the run. The app implements it; tests fake it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/resources.h"
#include "core/types.h"

namespace tsl {

struct AppContext;

// Listener targets of the event service.
struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;
};

// A page-side channel passed to a command as an argument. Messages are
// numbered 0, 1, 2... in send order; end() sends {end: true, index}.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(Json payload) = 0;
  virtual void end() = 0;
};

// Controls of one native window.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual void start_dragging() = 0;
  // The page has heard a close request and answers it itself (it saves, and
  // closes the window or asks the writer): the host stops waiting for it.
  virtual void hold_close() {}
};

class Host {
 public:
  virtual ~Host() = default;

  virtual const AppContext& context() const = 0;
  virtual ResourceTable& resources() = 0;

  // Delivers {event, id, payload} to every matching listener of every page.
  virtual void emit(const std::string& event, const Json& payload,
                    const EventTarget& target = {}) = 0;
  // Turns a channel argument of a call into a sender; throws CommandError
  // when the value is not a channel.
  virtual std::shared_ptr<Channel> channel(const Json& arg) = 0;

  virtual void post_to_main(std::function<void()> task) = 0;
  virtual void run_on_worker(std::function<void()> task) = 0;

  // Null when no window has that label.
  virtual Window* window(const std::string& label) = 0;

  // Messages to the event loop; safe from any thread.
  virtual void request_exit(int code) = 0;
  virtual void request_restart() = 0;
  // Ends the process at once with code 0 after releasing resources, without
  // the exit event (second instance, update installer).
  [[noreturn]] virtual void exit_now(int code) = 0;
};

}  // namespace tsl
