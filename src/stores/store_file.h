// One key-value store and its file: the entries held in memory, the on-disk
// text, and loading and saving.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/resources.h"
#include "core/types.h"
#include "permissions/permission_set.h"

namespace tsl {

using StoreEntries = std::map<std::string, Json>;

struct StoreFile : Resource {
  std::filesystem::path path;  // absolute
  ResourceId rid = 0;
  std::mutex mutex;  // guards entries; held for one read, change or serialisation
  StoreEntries entries;
  std::mutex save_mutex;  // one save at a time, so a later save never loses to an older one
  // Judged again at every save: a link may have been planted since the load.
  std::shared_ptr<const PermissionSet> scope;
};

// Pretty-printed object with two-space indent, non-ASCII kept as UTF-8, "{}"
// when empty, no line break after the closing brace.
std::string store_text(const StoreEntries& entries);

// The members of a JSON object text; none when the text is anything else.
std::optional<StoreEntries> parse_store_text(std::string_view text);

// Reads the file into `out`; answers why it could not (missing, unreadable,
// not a JSON object) and leaves `out` alone then.
std::optional<std::string> read_store_file(const std::filesystem::path& path, StoreEntries& out);

// Moves a store file that is there but could not be read (cut short,
// garbled, empty) to "<name>.unreadable-<UTC time>", bytes untouched, so
// that the store's next save never writes over it. Answers the new path, or
// none when there was no such file or it could not be moved.
std::optional<std::filesystem::path> set_aside_unreadable(const std::filesystem::path& path);

// Refuses a path that the store's scope forbids ("forbidden path: <path>").
// Makes the missing folders and replaces the file atomically with the
// entries as they are now. Answers the system's error text on failure; the
// entries stay in memory either way.
std::optional<std::string> save_store(StoreFile& store);

}  // namespace tsl
