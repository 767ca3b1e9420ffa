/*
 * Builds a service whose two commands ask the host to end or restart the process; the exit code is
 * checked before the host hears of it.
 */
#include "process/process_service.h"

#include <climits>

#include "core/host.h"

namespace tsl {

Service make_process_service() {
  Service service;
  service.name = "process";

  service.commands["exit"] = {[](Host& host, Call& call) {
    const Json& code = require_arg(call, "code");
    if (!code.is_number_integer())
      invalid_arg(call, "code", "invalid type: " + std::string(code.type_name()) + ", expected i32");
    // The range is tested in the type that holds the number, since a huge unsigned value read as
    // signed would turn negative. 2147483647 passes, 2147483648 does not.
    if (code.is_number_unsigned() ? code.get<std::uint64_t>() > INT_MAX
                                  : code.get<std::int64_t>() < INT_MIN || code.get<std::int64_t>() > INT_MAX)
      invalid_arg(call, "code", "invalid value: " + code.dump() + ", expected i32");
    host.request_exit(static_cast<int>(code.get<std::int64_t>()));
    call.reply->ok(Json());
  }};

  // Never answered: the process ends and a new one takes its place.
  service.commands["restart"] = {[](Host& host, Call&) { host.request_restart(); }};
  return service;
}

}  // namespace tsl
