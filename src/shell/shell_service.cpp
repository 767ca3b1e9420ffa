#include "shell/shell_service.h"

#include <gio/gio.h>

#include <memory>
#include <regex>

#include "bridge/page_scripts.h"

namespace tsl {

std::optional<std::string> open_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error ? error->message : "the address could not be opened";
  if (error) g_error_free(error);
  return text;
}

Service make_shell_service(OpenUri open) {
  auto pattern = std::make_shared<const std::regex>(kShellOpenPattern, std::regex::ECMAScript);
  Service service;
  service.name = "shell";
  service.page_scripts.push_back(link_interception_script());
  service.commands["open"] = {[pattern, open](Host&, Call& call) {
                                std::string path = arg_string(call, "path");
                                if (!std::regex_search(path, *pattern))
                                  throw CommandError(
                                      std::string("Scoped command argument at position 0 was found, but "
                                                  "failed regex validation ") +
                                      kShellOpenPattern);
                                // Only the default handler is offered; naming a
                                // program would run it.
                                if (optional_arg(call, "with"))
                                  throw CommandError("opening with a named program is not allowed");
                                if (auto error = open(path)) throw CommandError(*error);
                                call.reply->ok(nullptr);
                              },
                              true};
  return service;
}

}  // namespace tsl
