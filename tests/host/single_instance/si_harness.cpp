// A minimal host that runs the single-instance and deep-link services the way
// the application does (setups in list order, the GLib main loop, the exit
// event) and reports what happens as JSON lines on standard output.
// SIGTERM ends the run; TSL_HARNESS_LINGER_MS keeps the process alive that
// long after the exit event, as if it were still saving its stores;
// TSL_HARNESS_HANDOVER_MS shortens how long a launch tries to hand over.
// A failed setup is reported as {"failed": text} and ends with 101.
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "deep_link/deep_link_service.h"
#include "single_instance/single_instance_service.h"
#include "test_host.h"

namespace {

void report(const tsl::Json& line) {
  std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

class HarnessHost : public tsl::testing::TestHost {
 public:
  void emit(const std::string& event, const tsl::Json& payload, const tsl::EventTarget&) override {
    report({{"emit", event}, {"payload", payload}});
  }
  void post_to_main(std::function<void()> task) override {
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
      (*static_cast<std::function<void()>*>(data))();
      return G_SOURCE_REMOVE;
    }, boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  [[noreturn]] void exit_now(int code) override {
    report({{"exit_now", code}});
    std::_Exit(code);
  }
};

}  // namespace

int main() {
  // SIGTERM is caught from the start, so it always ends the run in order.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  }, loop);

  HarnessHost host;
  auto state = std::make_shared<tsl::SingleInstanceState>();
  auto window = tsl::kHandOverWindow;
  if (const char* ms = std::getenv("TSL_HARNESS_HANDOVER_MS")) window = std::chrono::milliseconds(std::atoi(ms));
  tsl::ServiceList services;
  services.add(tsl::make_single_instance_service(
      [](tsl::Host&, const std::vector<std::string>& args, const std::string& cwd) {
        report({{"handover", {{"cwd", cwd}, {"args", args}}}});
      },
      state, window));
  services.add(tsl::make_deep_link_service());

  try {
    for (auto& service : services.items())
      if (service.setup) service.setup(host, host.context().settings_for(service.name));
  } catch (const std::exception& e) {
    report({{"failed", e.what()}});
    return 101;
  }

  const char* role = state->role == tsl::SingleInstanceState::Role::First ? "first" : "fallback";
  report({{"role", role}});

  g_main_loop_run(loop);
  g_main_loop_unref(loop);

  for (auto& service : services.items())
    if (service.on_run_event) service.on_run_event(host, {tsl::RunEventKind::Exit, std::nullopt});
  report({{"released", true}});

  if (const char* linger = std::getenv("TSL_HARNESS_LINGER_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
  return 0;
}
