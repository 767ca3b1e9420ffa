#include "app/app_host.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "app/first_frame.h"
#include "assets/app_protocol.h"
#include "bridge/bridge.h"
#include "config/default_icon.h"
#include "core/paths.h"
#include "permissions/permission_set.h"
#include "platform/main_window.h"
#include "platform/milestones.h"
#include "platform/web_context.h"

namespace tsl {

namespace {

void report(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

int worker_count() {
  return static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
}

PermissionSet& permissions_of(const AppContext& context) {
  if (!context.permissions) throw std::runtime_error("the context has no permission set");
  return *context.permissions;
}

using Task = std::function<void()>;

constexpr const char* kCloseRequestedEvent = "window://close-requested";

gboolean run_main_task(gpointer data) {
  try {
    (*static_cast<Task*>(data))();
  } catch (const std::exception& e) {
    report(std::string("main-thread task failed: ") + e.what());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

LaunchOptions read_launch_options(int argc, char** argv) {
  LaunchOptions launch;
  for (int i = 1; i < argc; ++i) launch.args.emplace_back(argv[i]);
  launch.automation =
      std::find(launch.args.begin(), launch.args.end(), "--automation") != launch.args.end();
  // Resolved now: an update may rename a new file over this path before the
  // relaunch, and the relaunch must start that file.
  std::error_code error;
  launch.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error && argc > 0) launch.executable = std::filesystem::absolute(argv[0], error);
  return launch;
}

AppHost::AppHost(AppContext context, ServiceList services, LaunchOptions launch)
    : context_(std::move(context)),
      services_(std::move(services)),
      launch_(std::move(launch)),
      workers_(worker_count()) {
  bridge_ = std::make_unique<Bridge>(*this, services_, permissions_of(context_));
}

// Never reached in a run: the process ends through end_process.
AppHost::~AppHost() = default;

void AppHost::emit(const std::string& event, const Json& payload, const EventTarget& target) {
  bridge_->emit(event, payload, target);
}

std::shared_ptr<Channel> AppHost::channel(const Json& arg) { return bridge_->channel(arg); }

void AppHost::post_to_main(std::function<void()> task) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_task, new Task(std::move(task)),
                             [](gpointer data) { delete static_cast<Task*>(data); });
}

// Always through the loop's queue, never inline: a request made from inside
// a command, or before the loop runs, takes effect once the loop handles it.
void AppHost::queue_on_loop(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_task, new Task(std::move(task)),
                  [](gpointer data) { delete static_cast<Task*>(data); });
}

void AppHost::run_on_worker(std::function<void()> task) { workers_.submit(std::move(task)); }

Window* AppHost::window(const std::string& label) {
  if (main_window_ && main_window_->alive() && main_window_->label() == label)
    return main_window_.get();
  return nullptr;
}

void AppHost::request_exit(int code) {
  if (phase_ == Phase::Ended) {
    // The loop is gone: nothing would deliver the request.
    resources_.clear();
    end_process(code);
  }
  queue_on_loop([this, code] { stop({StopReason::ExitRequested, code}); });
}

void AppHost::request_restart() {
  if (phase_ == Phase::Ended) {
    resources_.clear();
    relaunch();
    end_process(0);
  }
  queue_on_loop([this] { stop({StopReason::RelaunchRequested, 0}); });
}

void AppHost::exit_now(int code) {
  resources_.clear();
  end_process(code);
}

void AppHost::setup_services() {
  for (auto& service : services_.items()) {
    if (!service.setup) continue;
    try {
      service.setup(*this, context_.settings_for(service.name));
    } catch (const std::exception& e) {
      throw std::runtime_error("setup of service `" + service.name + "` failed: " + e.what());
    }
  }
}

// The window goes on screen first, in the splash's colour; the view and the
// page follow once that frame is drawn.
void AppHost::open_windows(std::function<void()> then) {
  if (context_.windows.empty()) throw std::runtime_error("no window is configured");
  const WindowSettings& settings = context_.windows.front();
  FirstFrame first = read_first_frame(context_, app_data_dir());
  main_window_ = std::make_unique<MainWindow>(
      settings, context_.default_icon_rgba, kDefaultIconSize,
      FirstLook{first.colour, first_theme_script(first.theme)},
      [this] { stop({StopReason::WindowClosed, 0}); });
  // The page saves the open script before the window goes, when it listens.
  main_window_->set_close_guard([this] {
    if (phase_ != Phase::Running || !bridge_->listens(kCloseRequestedEvent, EventTarget{})) return false;
    emit(kCloseRequestedEvent, nullptr, EventTarget{});
    return true;
  });
  main_window_->show_first_frame(std::move(then));
}

void AppHost::open_page() {
  const WindowSettings& settings = context_.windows.front();
  web_context_ = create_web_context(launch_.automation);
  register_app_scheme(web_context_, context_.assets);
  bridge_->attach_context(web_context_);
  main_window_->attach_view(web_context_, launch_.automation);
  if (launch_.automation) {
    answer_automation_sessions(web_context_, context_.identity.identifier,
                               context_.identity.version, [this]() -> WebKitWebView* {
                                 return main_window_ ? main_window_->view() : nullptr;
                               });
  }
  bridge_->attach_view(main_window_->view(), settings.label);
  main_window_->open(std::string(kAppOrigin) + "/" + settings.url);
  log_milestone("main window shown");
}

void AppHost::run() {
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        auto* host = static_cast<AppHost*>(self);
        auto failed = [](const std::exception& e) {
          report(std::string("fatal error: Failed to setup app: ") + e.what());
          end_process(kStartupFailureCode);
        };
        try {
          host->open_windows([host, failed] {
            // Closed before its first frame: the run is already ending.
            if (!host->main_window_->alive()) return;
            try {
              host->open_page();
            } catch (const std::exception& e) {
              failed(e);
            }
            host->deliver({RunEventKind::Ready, std::nullopt});
          });
        } catch (const std::exception& e) {
          failed(e);
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // Log-out, kill and Ctrl+C end the run in order, so the stores are saved.
  // Not before now: a launch waiting to hand over must stay easy to stop.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer self) -> gboolean {
          static_cast<AppHost*>(self)->stop({StopReason::Quit, 0});
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  phase_ = Phase::Running;
  g_main_loop_run(loop_);
  phase_ = Phase::Ended;

  StopRequest request = stop_.value_or(StopRequest{});
  deliver({RunEventKind::Exit, exit_requested_code(request)});
  resources_.clear();
  ProcessEnd end = process_end(loop_exit_code(request), relaunch_marked_);
  if (end.relaunch) relaunch();
  end_process(end.code);
}

// The first request ends the loop; later ones find it already stopping.
void AppHost::stop(StopRequest request) {
  Phase running = Phase::Running;
  if (!phase_.compare_exchange_strong(running, Phase::Stopping)) return;
  if (request.reason == StopReason::RelaunchRequested) relaunch_marked_ = true;
  stop_ = request;
  deliver({RunEventKind::ExitRequested, exit_requested_code(request)});
  g_main_loop_quit(loop_);
}

// One failing handler must not keep the others (the store saves) from running.
void AppHost::deliver(const RunEvent& event) {
  for (auto& service : services_.items()) {
    if (!service.on_run_event) continue;
    try {
      service.on_run_event(*this, event);
    } catch (const std::exception& e) {
      report("run event of service `" + service.name + "` failed: " + e.what());
    }
  }
}

// Not waited for, and a failure to start is not reported.
void AppHost::relaunch() const {
  std::vector<std::string> argv_text{launch_.executable.string()};
  argv_text.insert(argv_text.end(), launch_.args.begin(), launch_.args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                nullptr);
}

// Worker threads may still be running, so no static destructors: flush and go.
void AppHost::end_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace tsl
