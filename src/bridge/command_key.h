// Command keys and the addresses that carry them.
#pragma once

#include "url/percent_encode.h"  // is_valid_utf8

#include <optional>
#include <string>

namespace tsl {

struct CommandKey {
  bool plugin = false;  // the key begins with "plugin:"
  std::string service;  // between "plugin:" and the first "|"
  std::string command;  // after the first "|", up to a second "|"
};

CommandKey parse_command_key(const std::string& key);

// The command key in the path of an ipc:// request ("/plugin:app%7Cversion").
// None when the path is not "/" + a percent-encoded UTF-8 text.
std::optional<std::string> key_from_ipc_path(const std::string& path);

// "scheme://host[:port]" of an absolute URI; empty when it has none.
std::string origin_of(const std::string& uri);

// The origin a call is judged by: the origin of the page the view shows,
// unless the engine's Origin header names another one (a subframe), which
// then stands.
std::string calling_origin(const std::string& view_uri, const std::string* origin_header);

}  // namespace tsl
