#include "stores/store_file.h"

#include "fs/file_ops.h"

namespace tsl {

namespace {

std::string dump(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string store_text(const StoreEntries& entries) {
  if (entries.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    out += dump(Json(key), -1);
    out += ": ";
    // Nested lines move in by one level; JSON text holds no raw line breaks
    // inside strings, so every '\n' is a line of the layout.
    for (char c : dump(value, 2)) {
      out += c;
      if (c == '\n') out += "  ";
    }
  }
  out += "\n}";
  return out;
}

std::optional<StoreEntries> parse_store_text(std::string_view text) {
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  StoreEntries entries;
  for (auto& [key, value] : parsed.items()) entries[key] = std::move(value);
  return entries;
}

std::optional<std::string> read_store_file(const std::filesystem::path& path, StoreEntries& out) {
  Bytes data;
  if (auto failure = read_whole_file(path, data)) return system_error_text(failure->error);
  auto entries = parse_store_text(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!entries) return "the file does not hold a JSON object";
  out = std::move(*entries);
  return std::nullopt;
}

std::optional<std::string> save_store(StoreFile& store) {
  std::lock_guard saving(store.save_mutex);
  std::string text;
  {
    std::lock_guard lock(store.mutex);
    text = store_text(store.entries);
  }
  if (auto failure = make_directory(store.path.parent_path(), true))
    return system_error_text(failure->error);
  if (auto failure = replace_file_atomically(store.path, text)) return system_error_text(failure->error);
  return std::nullopt;
}

}  // namespace tsl
