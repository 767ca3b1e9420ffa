// One command call as a service sees it, and the helpers that read its
// arguments with the bridge's error texts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/types.h"

namespace tsl {

class Host;

// Who made the call. Taken from the web view that carried the request, never
// from anything the page sent.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string origin;  // e.g. "tessolane://localhost"; empty when unknown
  std::uint64_t page_id = 0;  // the page load that made the call; 0 when none
};

struct CallArgs {
  bool raw = false;  // true: a byte body with named values in headers
  Json json = Json::object();
  Bytes body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// Answers a call exactly once; later answers are ignored. Safe from any
// thread: the bridge hands the answer to the main thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void ok(Json value) = 0;
  virtual void bytes(Bytes data) = 0;
  virtual void fail(Json error) = 0;
};

struct Call {
  std::string key;      // "plugin:store|get"
  std::string service;  // "store"
  std::string command;  // "get"
  CallArgs args;
  Caller caller;
  std::shared_ptr<Reply> reply;
};

// A rejection whose text goes to the page unchanged.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Quick commands run in the dispatch on the main thread; the others run on
// the worker pool. A handler may answer later through call.reply; a thrown
// CommandError (or any std::exception) rejects with its text.
using CommandHandler = std::function<void(Host&, Call&)>;

struct CommandSpec {
  CommandHandler run;
  bool on_worker = false;
};

// Argument access with the bridge's texts:
//   "command <command> missing required key <key>"
//   "invalid args `<key>` for command `<command>`: <reason>"
const Json& require_arg(const Call& call, const std::string& key);
const Json* optional_arg(const Call& call, const std::string& key);  // null/absent -> nullptr
std::string arg_string(const Call& call, const std::string& key);
std::uint64_t arg_u64(const Call& call, const std::string& key);
[[noreturn]] void invalid_arg(const Call& call, const std::string& key, const std::string& reason);

}  // namespace tsl
