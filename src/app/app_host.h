// The running host: owns the context, the services, the bridge, the main
// window and the event loop, and carries out the exit sequence.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/exit_rules.h"
#include "app/worker_pool.h"
#include "config/context.h"
#include "core/host.h"
#include "core/service.h"

namespace tsl {

class Bridge;
class MainWindow;

struct LaunchOptions {
  std::vector<std::string> args;     // the command line without the program path
  std::filesystem::path executable;  // resolved at start; relaunch runs this file
  bool automation = false;           // let WebDriver drive the main view
};

LaunchOptions read_launch_options(int argc, char** argv);

class AppHost final : public Host {
 public:
  AppHost(AppContext context, ServiceList services, LaunchOptions launch);
  ~AppHost() override;

  const AppContext& context() const override { return context_; }
  ResourceTable& resources() override { return resources_; }
  void emit(const std::string& event, const Json& payload, const EventTarget& target) override;
  std::shared_ptr<Channel> channel(const Json& arg) override;
  void post_to_main(std::function<void()> task) override;
  void run_on_worker(std::function<void()> task) override;
  Window* window(const std::string& label) override;
  void request_exit(int code) override;
  void request_restart() override;
  [[noreturn]] void exit_now(int code) override;

  // Runs every setup step in list order; the first that throws stops it.
  void setup_services();
  // Runs the event loop, then the exit sequence; ends the process.
  [[noreturn]] void run();

 private:
  enum class Phase { Starting, Running, Stopping, Ended };

  void queue_on_loop(std::function<void()> task);
  // Shows the main window; `then` runs once its first frame is drawn.
  void open_windows(std::function<void()> then);
  // Builds the web view in the main window and loads the start page.
  void open_page();
  void stop(StopRequest request);
  void deliver(const RunEvent& event);
  void relaunch() const;
  [[noreturn]] static void end_process(int code);

  AppContext context_;
  ServiceList services_;
  LaunchOptions launch_;
  ResourceTable resources_;
  WorkerPool workers_;
  std::unique_ptr<Bridge> bridge_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<MainWindow> main_window_;
  GMainLoop* loop_ = nullptr;
  std::atomic<Phase> phase_{Phase::Starting};
  std::optional<StopRequest> stop_;
  std::atomic<bool> relaunch_marked_{false};
};

}  // namespace tsl
