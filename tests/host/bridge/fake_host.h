// A Host for driving the bridge without a window: main-thread and worker
// tasks queue up until the test runs them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/context.h"
#include "core/host.h"

namespace tsl::testing {

// Stands in for a real window by writing down each requested action, in call order, for the test
// to compare.
struct FakeWindow : Window {
  explicit FakeWindow(std::string l) : name(std::move(l)) {}
  std::string label() const override { return name; }
  void minimize() override { actions.push_back("minimize"); }
  void toggle_maximize() override { actions.push_back("toggle_maximize"); }
  void close() override { actions.push_back("close"); }
  void start_dragging() override { actions.push_back("start_dragging"); }
  std::string name;
  std::vector<std::string> actions;
};

struct EmittedEvent {
  std::string event;
  Json payload;
  EventTarget target;
};

class FakeHost : public Host {
 public:
  FakeHost() {
    ctx.identity.product_name = "Tessolane Screenwriting";
    ctx.identity.version = "0.0.3";
    ctx.identity.identifier = "tessolane-screenwriting";
  }

  const AppContext& context() const override { return ctx; }
  ResourceTable& resources() override { return table; }
  void emit(const std::string& event, const Json& payload, const EventTarget& target) override {
    emitted.push_back({event, payload, target});
  }
  // There is no page to send to, so a command that needs a channel gets null from this host.
  std::shared_ptr<Channel> channel(const Json&) override { return nullptr; }
  void post_to_main(std::function<void()> task) override { main_tasks.push_back(std::move(task)); }
  void run_on_worker(std::function<void()> task) override { worker_tasks.push_back(std::move(task)); }
  // Looks up the map key, not FakeWindow::name, so a test should store a window under its own
  // label. The map keeps ownership; the returned pointer lasts only as long as the entry.
  Window* window(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void request_exit(int) override {}
  void request_restart() override {}
  // Really ends the process, and with it the whole test run.
  [[noreturn]] void exit_now(int code) override { std::exit(code); }

  static void drain(std::deque<std::function<void()>>& tasks) {
    while (!tasks.empty()) {
      // The task leaves the queue before it runs, so it may post to the same queue, and the loop
      // then runs the new task too. Only the given queue is emptied: a worker task that posts to
      // the main thread needs a drain of worker_tasks first and then one of main_tasks.
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }

  AppContext ctx;
  ResourceTable table;
  std::vector<EmittedEvent> emitted;
  std::deque<std::function<void()>> main_tasks;
  std::deque<std::function<void()>> worker_tasks;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
};

}  // namespace tsl::testing
