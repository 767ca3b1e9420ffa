/*
 * Looks up named values in a call's JSON arguments and turns a missing or mistyped one into a
 * CommandError. The lookups build on each other: optional_arg finds the value, require_arg throws
 * when there is none, and the typed readers check the JSON type before they convert. The returned
 * pointers and references point into the call's own arguments.
 */
#include "core/command.h"

namespace tsl {

const Json* optional_arg(const Call& call, const std::string& key) {
  if (call.args.raw || !call.args.json.is_object()) return nullptr;
  auto it = call.args.json.find(key);
  if (it == call.args.json.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json& require_arg(const Call& call, const std::string& key) {
  const Json* v = optional_arg(call, key);
  if (!v) throw CommandError("command " + call.command + " missing required key " + key);
  return *v;
}

void invalid_arg(const Call& call, const std::string& key, const std::string& reason) {
  throw CommandError("invalid args `" + key + "` for command `" + call.command + "`: " + reason);
}

std::string arg_string(const Call& call, const std::string& key) {
  const Json& v = require_arg(call, key);
  if (!v.is_string()) invalid_arg(call, key, "invalid type: " + std::string(v.type_name()) + ", expected a string");
  return v.get<std::string>();
}

std::uint64_t arg_u64(const Call& call, const std::string& key) {
  const Json& v = require_arg(call, key);
  // JSON integers are stored as signed or unsigned, so a 5 held as signed still passes, while -1
  // and 5.0 are refused.
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
    invalid_arg(call, key, "invalid type: " + std::string(v.type_name()) + ", expected u64");
  return v.get<std::uint64_t>();
}

}  // namespace tsl
