// A host service: a named unit with an optional setup step, a run-event
// handler, a command table and page scripts. The app assembles them in an
// ordered list; registering a name again replaces the earlier entry.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/types.h"

namespace tsl {

class Host;

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  // The requested exit code; none when the last window closed.
  std::optional<int> code;
};

struct Service {
  std::string name;
  // Runs once during assembly with the service's settings (JSON null when the
  // configuration has none). Throws to fail start-up.
  std::function<void(Host&, const Json& settings)> setup;
  std::function<void(Host&, const RunEvent&)> on_run_event;
  std::map<std::string, CommandSpec> commands;
  std::vector<std::string> page_scripts;
};

class ServiceList {
 public:
  // Drops any service of the same name, then appends.
  void add(Service service);
  Service* find(const std::string& name);
  const std::vector<Service>& items() const { return services_; }
  std::vector<Service>& items() { return services_; }

 private:
  std::vector<Service> services_;
};

}  // namespace tsl
