/*
 * Decodes the page's dialog calls into backend requests and answers them from the backend's
 * callbacks, usually after the handler has returned. The callbacks therefore keep their own shared
 * pointers to the reply and, for a save, the permission set. Save options are checked in full
 * before the backend is called, so a malformed value rejects the call without showing a dialog.
 */
#include "dialog/dialog_service.h"

#include <glib.h>

#include "bridge/page_scripts.h"
#include "config/context.h"
#include "core/host.h"
#include "permissions/permission_set.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

// Treats absent, null and non-text values alike as errors; callers with an optional field test for
// its presence first.
std::string text_field(const Call& call, const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) invalid_arg(call, "options", std::string(name) + " must be a string");
  return it->get<std::string>();
}

std::vector<FileFilter> filters_from(const Call& call, const Json& value) {
  if (!value.is_array()) invalid_arg(call, "options", "filters must be a list");
  std::vector<FileFilter> filters;
  for (const Json& item : value) {
    // The contains test also protects the lookup below: operator[] on a const object requires the
    // key to exist.
    if (!item.is_object() || !item.contains("extensions"))
      invalid_arg(call, "options", "a filter needs a name and extensions");
    FileFilter filter;
    filter.name = text_field(call, item, "name");
    const Json& extensions = item["extensions"];
    if (!extensions.is_array()) invalid_arg(call, "options", "extensions must be a list");
    for (const Json& e : extensions) {
      if (!e.is_string()) invalid_arg(call, "options", "an extension must be a string");
      filter.extensions.push_back(e.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::string box_title(Host& host) { return host.context().identity.product_name; }

}  // namespace

SaveDialogRequest save_request_from_args(const Call& call) {
  const Json& options = require_arg(call, "options");
  if (!options.is_object())
    invalid_arg(call, "options", "invalid type: " + std::string(options.type_name()) + ", expected an object");
  SaveDialogRequest request;
  // An explicit null counts as not given. The order matters, because options is const and indexing
  // it with a missing key is undefined.
  auto present = [&](const char* name) { return options.contains(name) && !options[name].is_null(); };
  std::optional<std::string> default_path;
  if (present("defaultPath")) default_path = text_field(call, options, "defaultPath");
  SaveDialogStart start = save_dialog_start(default_path, user_documents_folder(), user_home_folder());
  request.folder = start.folder;
  request.proposed_name = start.proposed_name;
  if (present("filters")) request.filters = filters_from(call, options["filters"]);
  if (present("title")) request.title = text_field(call, options, "title");
  if (present("canCreateDirectories")) {
    const Json& v = options["canCreateDirectories"];
    if (!v.is_boolean()) invalid_arg(call, "options", "canCreateDirectories must be a boolean");
    request.can_create_directories = v.get<bool>();
  }
  return request;
}

SaveDialogStart save_dialog_start(const std::optional<std::string>& default_path,
                                  const std::optional<fs::path>& documents, const fs::path& home) {
  SaveDialogStart start;
  std::error_code ec;
  // Passing ec makes is_directory answer false for a folder that cannot be examined instead of
  // throwing, and home is used then.
  start.folder = documents && documents->is_absolute() && fs::is_directory(*documents, ec) ? *documents : home;
  if (default_path) {
    // "a/b/Draft.pdf" proposes "Draft.pdf", while "drafts/" has an empty last component and so
    // proposes no name.
    std::string name = fs::path(*default_path).filename().string();
    // "." and ".." name folders, not a file to write.
    if (name != "." && name != "..") start.proposed_name = std::move(name);
  }
  return start;
}

std::optional<fs::path> user_documents_folder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // GLib returns null when no such folder is configured. The string belongs to GLib, so it is
  // copied into the path and not freed.
  if (!documents || !*documents) return std::nullopt;
  return fs::path(documents);
}

fs::path user_home_folder() { return fs::path(g_get_home_dir()); }

Service make_dialog_service() { return make_dialog_service(make_gtk_dialogs()); }

Service make_dialog_service(std::shared_ptr<DialogBackend> backend) {
  Service service;
  service.name = "dialog";
  service.page_scripts.push_back(dialog_replacement_script());

  // Dialogs live on the main thread; the answer follows when the user acts.
  service.commands["save"] = {[backend](Host& host, Call& call) {
    // Throws on bad options, which rejects the call before any callback has been handed out.
    SaveDialogRequest request = save_request_from_args(call);
    // Copied out because call is a reference and the callback may run after the handler has
    // returned.
    auto reply = call.reply;
    auto permissions = host.context().permissions;
    backend->save_file(request, [reply, permissions](std::optional<fs::path> chosen) {
      if (!chosen) {
        // Null tells the page that the user cancelled; it is not an error.
        reply->ok(nullptr);
        return;
      }
      // The user chose this file, so the export may write it.
      if (permissions) permissions->allow_picked_file(*chosen);
      reply->ok(chosen->string());
    });
  }};

  service.commands["message"] = {[backend](Host& host, Call& call) {
    std::string text = arg_string(call, "message");
    auto reply = call.reply;
    backend->message(box_title(host), text, [reply] { reply->ok(nullptr); });
  }};

  service.commands["confirm"] = {[backend](Host& host, Call& call) {
    std::string text = arg_string(call, "message");
    auto reply = call.reply;
    backend->confirm(box_title(host), text, [reply](bool yes) { reply->ok(yes); });
  }};

  return service;
}

}  // namespace tsl
