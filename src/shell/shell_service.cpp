#include "shell/shell_service.h"

#include <gio/gio.h>

#include <array>
#include <string_view>

#include "bridge/page_scripts.h"

namespace tsl {

namespace {

bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The pattern read by hand: the standard library's matcher recurses once per
// character of `.+` and overflows the stack on a long address.
bool passes_open_pattern(std::string_view text) {
  constexpr std::array<std::string_view, 4> schemes = {"mailto:", "tel:", "http://", "https://"};
  for (std::string_view scheme : schemes) {
    if (!text.starts_with(scheme)) continue;
    // `\w+` may take a single word character, and `.+` then needs one more
    // character that is not a line break.
    std::size_t word = scheme.size();
    if (word + 1 < text.size() && is_word_character(text[word]) && text[word + 1] != '\n' &&
        text[word + 1] != '\r')
      return true;
  }
  return false;
}

std::optional<std::string> open_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error ? error->message : "the address could not be opened";
  if (error) g_error_free(error);
  return text;
}

Service make_shell_service(OpenUri open) {
  Service service;
  service.name = "shell";
  service.page_scripts.push_back(link_interception_script());
  service.commands["open"] = {[open](Host&, Call& call) {
                                std::string path = arg_string(call, "path");
                                if (!passes_open_pattern(path))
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
