/*
 * Expands a compact list of services and commands into the lookup table of allowed command keys.
 * Each entry becomes a key of the form `plugin:<service>|<command>`, holding one or two identical
 * grants for the window "main" on a local page. Both tables are function-local statics, built on
 * first use and constant afterwards, so the returned references stay valid while the program runs.
 */
#include "permissions/grant_table.h"

#include <utility>

namespace tsl {

namespace {

struct ServiceGrants {
  const char* service;
  // A trailing "*2" marks a key that two permissions grant.
  std::vector<const char*> commands;
};

// The host framework's own version query is `framework_version`.
const std::vector<ServiceGrants>& grant_list() {
  // A command is granted only by being named here; a new one needs an entry under its service
  // before the page can call it.
  static const std::vector<ServiceGrants> list = {
      {"app", {"framework_version", "identifier", "name", "version"}},
      {"deep-link", {"get_current*2"}},
      {"dialog", {"ask", "confirm", "message", "open", "save*2"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"copy_file", "exists*2", "mkdir*2", "open", "read_dir*2", "read_file*2", "read_text_file",
        "read_text_file_lines", "read_text_file_lines_next", "remove", "rename", "scope-app-index",
        "scope-app-recursive", "write", "write_file", "write_text_file"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
      {"os",
       {"arch*2", "exe_extension*2", "family*2", "hostname", "locale*2", "os_type*2", "platform*2",
        "version*2"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"shell", {"open*2"}},
      {"spell", {"check", "suggest"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
        "reset", "save", "set", "values"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
        "hide", "hold_close", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
        "is_closable", "is_decorated", "is_enabled", "is_focused*2", "is_fullscreen*2",
        "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
        "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "set_fullscreen", "show", "start_dragging", "theme",
        "title", "toggle_maximize", "unmaximize", "unminimize"}},
  };
  return list;
}

// Builds the whole table in one pass over the list.
GrantTable build_allowed() {
  // In field order: window pattern "main", no web view patterns, local pages with no URL pattern,
  // and no scope id. With no web view patterns, the window label alone decides.
  const CommandGrant main_local{{"main"}, {}, {true, {}}, {}};
  GrantTable table;
  for (const auto& entry : grant_list()) {
    // Copied into a string because the mark may have to be cut off below.
    for (std::string command : entry.commands) {
      std::size_t count = 1;
      // Only this exact suffix is understood; any other ending would remain part of the key.
      if (command.ends_with("*2")) {
        // The mark must go before the key is built: `save*2` under `dialog` becomes
        // `plugin:dialog|save` with two grants, while `ask` stays whole and gets one.
        command.resize(command.size() - 2);
        count = 2;
      }
      std::string key = "plugin:" + std::string(entry.service) + "|" + command;
      // This assigns, so a command listed twice under one service would replace its first entry,
      // not add to it.
      table[key] = std::vector<CommandGrant>(count, main_local);
    }
  }
  return table;
}

}  // namespace

const GrantTable& allowed_commands() {
  // Initialization of a local static is thread-safe and happens once, on the first call.
  static const GrantTable table = build_allowed();
  return table;
}

const GrantTable& denied_commands() {
  // With no entries, every lookup here misses and nothing is refused by this table.
  static const GrantTable table;
  return table;
}

}  // namespace tsl
