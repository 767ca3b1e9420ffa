// The compiled-in grants: which command keys the page may send, and the
// window patterns and origin class each grant admits.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tsl {

struct ExecutionContext {
  bool local = true;        // the page came from the application's own origin
  std::string url_pattern;  // remote pages only: glob over the page URL
};

struct CommandGrant {
  std::vector<std::string> window_patterns;   // shell-style globs over window labels
  std::vector<std::string> webview_patterns;  // same, over web view labels
  ExecutionContext context;
  std::string scope_id;  // empty: no per-command scope
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>>;

// The allowed table: 149 keys over 18 services, every grant to window "main"
// on a local page.
const GrantTable& allowed_commands();
// Refusals; empty in this program.
const GrantTable& denied_commands();

}  // namespace tsl
