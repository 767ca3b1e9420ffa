/*
 * Builds the "os" service, whose commands answer questions about the system without taking
 * arguments. Most answers come from one `OsInfo` read when the service is made, and the same
 * values go into the page script, so both agree. The host name and locale are looked up anew on
 * each call.
 */
#include "os/os_service.h"

#include <clocale>

#include "os/os_info.h"

namespace tsl {

namespace {

// Wraps a value function as a command that always replies with success. The function runs per
// call, not at registration.
CommandSpec answer_with(std::function<Json()> value) {
  return CommandSpec{[value = std::move(value)](Host&, Call& call) { call.reply->ok(value()); },
                     false};
}

}  // namespace

Service make_os_service() {
  // Each lambda below copies this, since the commands outlive the function.
  const OsInfo info = current_os_info();
  Service service;
  service.name = "os";
  service.commands["platform"] = answer_with([info] { return info.platform; });
  service.commands["os_type"] = answer_with([info] { return info.os_type; });
  service.commands["family"] = answer_with([info] { return info.family; });
  service.commands["version"] = answer_with([info] { return info.version; });
  service.commands["arch"] = answer_with([info] { return info.arch; });
  service.commands["exe_extension"] = answer_with([info] { return info.exe_extension; });
  service.commands["hostname"] = answer_with([] { return hostname(); });
  service.commands["locale"] = answer_with([]() -> Json {
    // The toolkit sets the process locale from the user's settings at start.
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    auto tag = locale_tag(name ? name : "");
    // No tag, as for the "C" locale, is answered with JSON null, not an error.
    return tag ? Json(*tag) : Json();
  });
  service.page_scripts.push_back(os_info_script(info));
  return service;
}

}  // namespace tsl
