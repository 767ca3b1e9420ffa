#include "app/first_frame.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include "assets/asset_table.h"
#include "permissions/permission_set.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

// Theme names are a word or two; anything longer is not one the page wrote.
constexpr std::size_t kMaxThemeName = 64;

// The store codec on ASCII text: every character exclusive-or the scramble
// character, which is below U+0080 too. Text with other characters is none
// of the theme's, so it is not decoded.
std::optional<std::string> scramble_ascii(std::string_view text, char scramble) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    c = static_cast<char>(c ^ scramble);
  }
  return out;
}

std::optional<char> scramble_character(const Json& table) {
  auto it = table.find("scrambleCharacter");
  if (it == table.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80) return std::nullopt;
  return text[0];
}

bool is_theme_name(const Json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty() &&
         value.get_ref<const std::string&>().size() <= kMaxThemeName;
}

bool is_colour(const std::string& text) {
  if (text.size() != 4 && text.size() != 7) return false;
  if (text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The splash colour of a theme colour by name; an unknown name takes the
// table's first row, as the page's theme does.
std::string splash_colour(const Json& table, const std::string& name) {
  auto rows = table.find("splashColors");
  if (rows == table.end() || !rows->is_array() || rows->empty()) return {};
  auto row_colour = [](const Json& row) -> std::string {
    if (!row.is_array() || row.size() != 2 || !row[1].is_string()) return {};
    const auto& colour = row[1].get_ref<const std::string&>();
    return is_colour(colour) ? colour : std::string();
  };
  for (const auto& row : *rows)
    if (row.is_array() && row.size() == 2 && row[0] == name) return row_colour(row);
  return row_colour(rows->front());
}

std::optional<StoreEntries> read_app_store(const AppContext& context, const Json& table,
                                           const fs::path& data_dir) {
  auto it = table.find("store");
  if (it == table.end() || !it->is_string()) return std::nullopt;
  fs::path relative(it->get_ref<const std::string&>());
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  for (const auto& part : relative)
    if (part == "..") return std::nullopt;
  fs::path path = (data_dir / relative).lexically_normal();
  // The same scope as the page's own reads of the store: a planted link is
  // not followed out of the data folder.
  if (!context.permissions || context.permissions->check_file_scope(path)) return std::nullopt;
  std::error_code error;
  auto size = fs::file_size(path, error);
  if (error || size > kFirstFrameStoreLimit) return std::nullopt;
  StoreEntries entries;
  if (read_store_file(path, entries)) return std::nullopt;
  return entries;
}

// The store entry `field`, unscrambled and parsed; null when it is absent
// or not the page's scrambled JSON text.
Json stored_entry(const StoreEntries& store, std::string_view field, char scramble) {
  auto key = scramble_ascii(field, scramble);
  if (!key) return Json();
  auto it = store.find(*key);
  if (it == store.end() || !it->second.is_string()) return Json();
  auto text = scramble_ascii(it->second.get_ref<const std::string&>(), scramble);
  if (!text) return Json();
  Json value = Json::parse(*text, nullptr, false);
  return value.is_discarded() ? Json() : value;
}

}  // namespace

// The sign-in theme counts when it names a colour, as the page's start-up
// takes it; its texture and dark mode only when they are of their kind.
FirstFrame choose_first_frame(const Json& table, const StoreEntries* app_store) {
  FirstFrame frame;
  if (!table.is_object()) return frame;
  auto scramble = scramble_character(table);
  if (app_store && scramble) {
    Json colour = stored_entry(*app_store, "themeColor", *scramble);
    if (is_theme_name(colour)) {
      frame.theme = {{"themeColor", colour}};
      Json dark = stored_entry(*app_store, "darkMode", *scramble);
      if (dark.is_boolean()) frame.theme["darkMode"] = dark;
      Json texture = stored_entry(*app_store, "backgroundImage", *scramble);
      if (is_theme_name(texture)) frame.theme["backgroundImage"] = texture;
    }
  }
  std::string name;
  if (!frame.theme.is_null()) {
    name = frame.theme["themeColor"].get<std::string>();
  } else {
    auto defaults = table.find("defaultTheme");
    if (defaults != table.end() && defaults->is_object()) {
      auto colour = defaults->find("themeColor");
      if (colour != defaults->end() && colour->is_string()) name = colour->get<std::string>();
    }
  }
  frame.colour = splash_colour(table, name);
  return frame;
}

FirstFrame read_first_frame(const AppContext& context, const fs::path& data_dir) {
  try {
    Json table;
    if (context.assets)
      if (auto bytes = context.assets->get(kFirstFrameTableKey))
        table = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!table.is_object()) return {};
    auto store = read_app_store(context, table, data_dir);
    return choose_first_frame(table, store ? &*store : nullptr);
  } catch (const std::exception&) {
    // The first frame is a look, never a reason not to start.
    return {};
  }
}

std::string first_theme_script(const Json& theme) {
  if (theme.is_null()) return {};
  return "Object.defineProperty(window, \"__HOST_FIRST_THEME__\", {value: Object.freeze(" +
         theme.dump(-1, ' ', true, Json::error_handler_t::replace) +
         "), writable: false, configurable: false});\n";
}

}  // namespace tsl
