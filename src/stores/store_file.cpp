#include "stores/store_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "fs/file_ops.h"

namespace tsl {

namespace {

// Store files are almost all strings; writing them directly keeps a save of
// a large store well under a millisecond. Strings come from parsed JSON, so
// they are valid UTF-8 and go out as they are.
void append_string(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(text, run, std::string_view::npos);
  out += '"';
}

void append_value(std::string& out, const Json& value) {
  if (value.is_string()) {
    append_string(out, value.get_ref<const std::string&>());
    return;
  }
  // Nested lines move in by one level; JSON text holds no raw line breaks
  // inside strings, so every '\n' is a line of the layout.
  for (char c : value.dump(2, ' ', false, Json::error_handler_t::replace)) {
    out += c;
    if (c == '\n') out += "  ";
  }
}

}  // namespace

std::string store_text(const StoreEntries& entries) {
  if (entries.empty()) return "{}";
  std::size_t size = 4;
  for (const auto& [key, value] : entries)
    size += key.size() + (value.is_string() ? value.get_ref<const std::string&>().size() : 16) + 10;
  std::string out;
  out.reserve(size);
  out += "{\n";
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    append_string(out, key);
    out += ": ";
    append_value(out, value);
  }
  out += "\n}";
  return out;
}

namespace {

// Builds the entries straight from the parser's events: a store of a
// thousand entries loads in about half the time a whole document takes.
class EntriesReader : public nlohmann::json_sax<Json> {
 public:
  explicit EntriesReader(StoreEntries& out) : out_(out) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }
  bool key(string_t& k) override {
    keys_.push_back(std::move(k));
    return true;
  }
  bool start_object(std::size_t) override {
    if (!started_) return started_ = true;  // the store itself
    return open(Json::object());
  }
  bool start_array(std::size_t) override { return started_ && open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Places a value at the current position: a member of the store, of an
  // open object, or the next item of an open array. Answers where it went.
  Json* place(Json value) {
    if (open_.empty()) {
      Json& slot = out_[std::move(keys_.back())];
      keys_.pop_back();
      slot = std::move(value);
      return &slot;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[std::move(keys_.back())];
    keys_.pop_back();
    slot = std::move(value);
    return &slot;
  }
  bool put(Json value) {
    if (!started_) return false;  // a store file holds an object
    place(std::move(value));
    return true;
  }
  // A parent is not touched while its child is open, so the pointer holds.
  bool open(Json container) {
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    if (!open_.empty()) open_.pop_back();
    return true;
  }

  StoreEntries& out_;
  bool started_ = false;
  std::vector<std::string> keys_;
  std::vector<Json*> open_;
};

}  // namespace

std::optional<StoreEntries> parse_store_text(std::string_view text) {
  StoreEntries entries;
  EntriesReader reader(entries);
  if (!Json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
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

std::optional<std::filesystem::path> set_aside_unreadable(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
  std::string base = path.string() + ".unreadable-" + stamp;
  // Never over another kept copy: a name that is taken gets a number.
  for (int n = 0; n < 100; ++n) {
    std::string target = n == 0 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> save_store(StoreFile& store) {
  std::lock_guard saving(store.save_mutex);
  if (store.scope)
    if (auto refusal = store.scope->check_file_scope(store.path)) return refusal;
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
