/*
 * Answers the page's file commands. Each handler reads its arguments, has `resolve` turn the path
 * text into a permitted path, runs one file operation on that path and replies. Most commands take
 * path and options from the JSON arguments, but the write commands take them from headers, as
 * their body is the file content. Failures leave as exceptions carrying the text for the page, so
 * a success reply is the last thing a handler does. Setup also clears abandoned temporary files
 * out of the application's data folder.
 */
#include "fs/fs_service.h"

#include <sys/types.h>

#include <string_view>

#include "config/context.h"
#include "core/host.h"
#include "core/paths.h"
#include "fs/base_dirs.h"
#include "fs/file_ops.h"
#include "fs/page_paths.h"
#include "permissions/permission_set.h"
#include "url/percent_encode.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTraversal =
    "cannot traverse directory, rewrite the path without the use of `../`";
constexpr const char* kNulCharacter = "path contains a NUL character";

// `mode` stays unset when not given because the default differs by command: 0777 for a folder,
// 0666 for a file.
struct FsOptions {
  std::optional<BaseDirectory> base_dir;
  bool recursive = false;
  bool create = true;
  bool create_new = false;
  bool append = false;
  std::optional<mode_t> mode;
};

// Fills `out` from an options object; answers the reason when the value has
// the wrong shape. Null means no options.
std::optional<std::string> read_options(const Json& value, FsOptions& out) {
  // Starts from the defaults, so nothing from an earlier use survives. On a failure `out` may be
  // partly filled and must not be used.
  out = FsOptions{};
  if (value.is_null()) return std::nullopt;
  if (!value.is_object())
    return "invalid type: " + std::string(value.type_name()) + ", expected an options object";
  for (auto& [key, v] : value.items()) {
    // A null field counts as absent and keeps its default; unknown keys are passed over.
    if (v.is_null()) continue;
    if (key == "baseDir") {
      // The range is tested on the wide integer before the cast. 4 becomes Data, while 24, "4" and
      // 4.0 are refused.
      if (!v.is_number_integer() || !is_base_directory_code(v.get<long long>()))
        return "invalid value for baseDir: " + v.dump() + ", expected a base directory code";
      out.base_dir = static_cast<BaseDirectory>(v.get<int>());
    } else if (key == "mode") {
      // JSON has no octal, so the page sends 0644 as 420. The largest value taken is 4095, which
      // is 07777; negative numbers are not unsigned and fail too.
      if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 07777)
        return "invalid value for mode: " + v.dump() + ", expected permission bits";
      out.mode = static_cast<mode_t>(v.get<std::uint64_t>());
    } else if (key == "recursive" || key == "create" || key == "createNew" || key == "append") {
      if (!v.is_boolean()) return "invalid type for " + key + ": " + v.dump() + ", expected a boolean";
      bool b = v.get<bool>();
      if (key == "recursive") out.recursive = b;
      else if (key == "create") out.create = b;
      else if (key == "createNew") out.create_new = b;
      else out.append = b;
    }
  }
  return std::nullopt;
}

FsOptions json_options(const Call& call) {
  FsOptions options;
  const Json* value = optional_arg(call, "options");
  if (!value) return options;
  if (auto reason = read_options(*value, options)) invalid_arg(call, "options", *reason);
  return options;
}

// The write commands carry their options as JSON text in a header; text that
// is absent or not a well-formed options object counts as none.
FsOptions header_options(const Call& call) {
  FsOptions options;
  auto it = call.args.headers.find("options");
  if (it == call.args.headers.end()) return options;
  // The `false` makes malformed text give a discarded value and not an exception.
  Json value = Json::parse(it->second, nullptr, false);
  // One bad field drops the good ones as well: {"append":true,"mode":-1} gives plain defaults, so
  // the write replaces the content.
  if (value.is_discarded() || read_options(value, options)) return FsOptions{};
  return options;
}

// Tells where the path text came from, which only changes how a refusal is worded.
enum class PathSource { Argument, Header };

// The order matters: the text is parsed and refused first, then joined to its base folder, made
// absolute, and only then judged by the file scope. Handlers must use the returned path and not
// the page's text, since the returned one is what was judged.
fs::path resolve(Host& host, const Call& call, std::string_view text, const FsOptions& options,
                 PathSource source) {
  PagePath page = parse_page_path(text);
  if (page.refusal) {
    switch (*page.refusal) {
      case PathRefusal::Traversal:
        if (source == PathSource::Header) throw CommandError(std::string("Unsafe PathBuf: ") + kTraversal);
        invalid_arg(call, "path", kTraversal);
      case PathRefusal::NulCharacter:
        if (source == PathSource::Header) throw CommandError(kNulCharacter);
        invalid_arg(call, "path", kNulCharacter);
      case PathRefusal::NotAFilePath:
        throw CommandError("URL is not a valid path");
    }
  }
  fs::path path = page.path;
  if (options.base_dir) {
    // With code 19, home /home/u and the text "tool", the result is /home/u/.local/bin/tool.
    auto base = base_directory_path(*options.base_dir);
    if (!base)
      throw CommandError("base directory " + std::to_string(static_cast<int>(*options.base_dir)) +
                         " does not exist on this system");
    path = *base / path;  // an absolute path stays as it is and meets the scope
  }
  // Without a base folder a relative path counts from the process's working directory. If that
  // cannot be found, the path meets the scope check as it is.
  if (path.is_relative()) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (!ec) path = absolute;
  }
  // No permission set means that nothing is allowed.
  const auto& permissions = host.context().permissions;
  if (!permissions) throw CommandError("forbidden path: " + path.string());
  // A value here is the reason for refusing; empty means allowed.
  if (auto refusal = permissions->check_file_scope(path)) throw CommandError(*refusal);
  return path;
}

// "<what>: <path> with error: <system error>"
[[noreturn]] void fail_with(const std::string& what, const fs::path& path, int error) {
  throw CommandError(what + ": " + path.string() + " with error: " + system_error_text(error));
}

// Takes the content either as raw bytes or as a JSON array of byte values: [104,105] becomes "hi".
Bytes write_body(const Call& call) {
  if (call.args.raw) return call.args.body;
  const Json& json = call.args.json;
  if (!json.is_array()) throw CommandError("unexpected invoke body");
  Bytes body;
  body.reserve(json.size());
  for (const auto& v : json) {
    // Checked before narrowing, or 256 would be stored as 0.
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 255)
      throw CommandError("unexpected invoke body");
    body.push_back(static_cast<std::uint8_t>(v.get<int>()));
  }
  return body;
}

void mkdir_command(Host& host, Call& call) {
  std::string text = arg_string(call, "path");
  FsOptions options = json_options(call);
  fs::path path = resolve(host, call, text, options, PathSource::Argument);
  if (auto f = make_directory(path, options.recursive, options.mode.value_or(0777)))
    fail_with("failed to create directory at path", path, f->error);
  call.reply->ok(nullptr);
}

void read_file_command(Host& host, Call& call) {
  std::string text = arg_string(call, "path");
  fs::path path = resolve(host, call, text, json_options(call), PathSource::Argument);
  Bytes data;
  if (auto f = read_whole_file(path, data)) {
    // fail_with never returns, so the second call is reached only for a failure after the open,
    // and the reply only on success.
    if (f->step == FileFailure::Step::Open) fail_with("failed to open file at path", path, f->error);
    fail_with("failed to read file as text at path", path, f->error);
  }
  call.reply->bytes(std::move(data));
}

void write_command(Host& host, Call& call) {
  Bytes body = write_body(call);
  auto header = call.args.headers.find("path");
  if (header == call.args.headers.end()) throw CommandError("missing file path");
  std::string text = percent_decode(header->second);
  // Checked after decoding because escapes can produce arbitrary bytes: "%FF" is plain ASCII in
  // the header but not valid UTF-8 once decoded.
  if (!is_valid_utf8(text)) throw CommandError("path is not a valid UTF-8");
  FsOptions options = header_options(call);
  fs::path path = resolve(host, call, text, options, PathSource::Header);

  WriteOptions write;
  write.create = options.create;
  write.create_new = options.create_new;
  write.append = options.append;
  write.mode = options.mode.value_or(0666);
  // This view borrows from `body`, which must stay alive and unchanged until write_file returns.
  std::string_view data(reinterpret_cast<const char*>(body.data()), body.size());
  if (auto f = write_file(path, data, write)) {
    if (f->step == FileFailure::Step::Open) fail_with("failed to open file at path", path, f->error);
    fail_with("failed to write bytes to file at path", path, f->error);
  }
  call.reply->ok(nullptr);
}

// The entries of a folder, each {name, isDirectory, isFile, isSymlink}; a
// link is told as a link, not followed. No particular order.
void read_dir_command(Host& host, Call& call) {
  std::string text = arg_string(call, "path");
  fs::path path = resolve(host, call, text, json_options(call), PathSource::Argument);
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) fail_with("failed to read directory at path", path, ec.value());
  Json entries = Json::array();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) fail_with("failed to read directory at path", path, ec.value());
    // symlink_status describes the link itself, so a link to a folder has isSymlink true and
    // isDirectory false.
    fs::file_status status = it->symlink_status(ec);
    if (ec) continue;  // gone meanwhile
    entries.push_back({{"name", it->path().filename().string()},
                       {"isDirectory", fs::is_directory(status)},
                       {"isFile", fs::is_regular_file(status)},
                       {"isSymlink", fs::is_symlink(status)}});
  }
  // A failed increment turns the iterator into the end one, so the loop stops with the error still
  // in `ec`; without this test a partial list would pass for a full one. An entry skipped above
  // does not trigger it, because the next increment resets `ec`.
  if (ec) fail_with("failed to read directory at path", path, ec.value());
  call.reply->ok(std::move(entries));
}

void remove_command(Host& host, Call& call) {
  std::string text = arg_string(call, "path");
  FsOptions options = json_options(call);
  fs::path path = resolve(host, call, text, options, PathSource::Argument);
  if (auto f = remove_path(path, options.recursive)) {
    // A failed lookup, such as a missing path, is worded apart from a failed removal.
    if (f->step == FileFailure::Step::Metadata) fail_with("failed to get metadata of path", path, f->error);
    fail_with("failed to remove path", path, f->error);
  }
  call.reply->ok(nullptr);
}

}  // namespace

Service make_fs_service() {
  Service service;
  service.name = "fs";
  // A writer killed between its write and its rename leaves a temporary file
  // beside the target. This runs after the instance lock is ours.
  service.setup = [](Host&, const Json&) { remove_leftover_temporaries(app_data_dir()); };
  service.commands["mkdir"] = {mkdir_command, true};
  service.commands["read_file"] = {read_file_command, true};
  service.commands["write_file"] = {write_command, true};
  // Text and bytes share one handler because the content is written unchanged either way.
  service.commands["write_text_file"] = {write_command, true};
  service.commands["remove"] = {remove_command, true};
  service.commands["read_dir"] = {read_dir_command, true};
  return service;
}

}  // namespace tsl
