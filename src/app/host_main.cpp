#include "app/host_main.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/context_thread.h"
#include "app/service_list.h"
#include "platform/milestones.h"

namespace tsl {

void host_main(const LaunchOptions& launch, const BuildSettings& build) {
  ServiceList services = assemble_services();
  AppContext context = build_context_on_thread(build);
  log_milestone("context built");

  std::unique_ptr<AppHost> host;
  try {
    g_set_prgname(context.identity.identifier.c_str());
    g_set_application_name(context.identity.product_name.c_str());
    host = std::make_unique<AppHost>(std::move(context), std::move(services), launch);
    host->setup_services();
    log_milestone("services set up");
    // Only now: a later launch has handed over and ended during the setups,
    // so one started without a display (a link opened from a terminal)
    // still reaches the running instance. GTK must not see (and strip) the
    // program's own arguments.
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal error: error while running application: %s\n", e.what());
    std::fflush(stderr);
    _exit(kStartupFailureCode);
  }
  host->run();
}

int process_entry(int argc, char** argv, const BuildSettings& build) {
  log_milestone("entry");
  try {
    host_main(read_launch_options(argc, argv), build);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "fatal error: unknown exception\n");
  }
  return kStartupFailureCode;
}

}  // namespace tsl
