/*
 * Builds a service whose commands open key-value stores by path, read and change them by resource
 * id, and write them to disk. "load" checks the path, reads the file and adds the store to the
 * host's resources; later commands find the store there by the id that load replied with. "set",
 * "delete", "clear" and "reset" change the entries under the store's own mutex, then announce the
 * change as an event, then ask for a delayed save. The handlers share one registry, which maps
 * paths to ids and owns the delayed saves. At exit the delayed saves are stopped first, then the
 * open stores are written.
 */
#include "stores/stores_service.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "core/host.h"
#include "config/context.h"
#include "core/paths.h"
#include "permissions/permission_set.h"
#include "stores/delayed_saves.h"
#include "stores/store_file.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kSaveDelay{100};

// The two mutexes guard separate things: `mutex` the path map, `saves_mutex` the pointer to the
// delayed saves. They are not held together, so no order between them has to be kept.
struct StoreRegistry {
  std::mutex mutex;  // taken by load, get_store and the exit save
  // An entry can outlive its store, since nothing here removes it when the resource goes. An id
  // found here must therefore be looked up in the host's resources before it is used.
  std::map<fs::path, ResourceId> by_path;

  std::mutex saves_mutex;
  std::unique_ptr<DelayedSaves> saves;  // made on the first change

  // The lock keeps two first changes on different threads from each making a DelayedSaves. Callers
  // use the returned reference after the lock is released, which works because `saves` is not
  // reset or replaced once it is made. The task runner holds `host` by reference, so the host must
  // outlive this registry's saves.
  DelayedSaves& delayed_saves(Host& host) {
    std::lock_guard lock(saves_mutex);
    if (!saves)
      saves = std::make_unique<DelayedSaves>(
          kSaveDelay, [&host](std::function<void()> task) { host.run_on_worker(std::move(task)); });
    return *saves;
  }

  // Before the first change there is no DelayedSaves, so nothing can be pending and this does
  // nothing.
  void cancel_delayed_save(const StoreFile& store) {
    std::lock_guard lock(saves_mutex);
    if (saves) saves->cancel(store);
  }
};

// Store paths carry user ids that come from the web service, so they stay
// relative and inside the data directory. They are judged by the file
// service's scope as well, links followed, so a link planted in the data
// directory never leads a store outside it.
fs::path resolve_store_path(Host& host, const std::string& text) {
  fs::path relative(text);
  // A NUL would end the path early in a system call that takes a C string, so the file opened
  // could differ from the path checked here.
  bool escapes = relative.is_absolute() || text.find('\0') != std::string::npos;
  // Whole components are compared: "a/../b" is refused although it would normalise to "b", while a
  // name such as "a..b" passes.
  for (const auto& part : relative)
    if (part == "..") escapes = true;
  if (escapes) throw CommandError("forbidden path: " + text);
  // Normalising gives "a/./b" and "a//b" the same form, "a/b", so different spellings share one
  // key in `by_path` and one open store. This works on the text alone and follows no links.
  fs::path path = (app_data_dir() / relative).lexically_normal();
  const auto& scope = host.context().permissions;
  // Without a permission scope nothing can approve the path, so the call is refused rather than
  // let through.
  if (!scope) throw CommandError("forbidden path: " + path.string());
  if (auto refusal = scope->check_file_scope(path)) throw CommandError(*refusal);
  return path;
}

// Every argument is read before the store is looked up, so a call with a
// missing or malformed argument fails with the argument's text.
std::shared_ptr<StoreFile> open_store(Host& host, std::uint64_t rid) {
  // The range is checked before the cast, so 4294967297 is refused instead of being cut down to 1
  // and reaching another store.
  auto store = rid <= UINT32_MAX ? host.resources().get<StoreFile>(static_cast<ResourceId>(rid)) : nullptr;
  if (!store) throw CommandError("resource id " + std::to_string(rid) + " is invalid");
  return store;
}

// For commands whose only argument is the id. Those with more arguments read them first and then
// call open_store themselves.
std::shared_ptr<StoreFile> store_arg(Host& host, const Call& call) {
  return open_store(host, arg_u64(call, "rid"));
}

// A JSON null is a value to store, so presence is checked on the raw object.
const Json& value_arg(const Call& call) {
  // Raw arguments, or JSON that is not an object, hold no keys and end in the same error as a
  // missing key. The reference returned points into the call's own arguments, so it must not be
  // used after the call is gone.
  if (!call.args.raw && call.args.json.is_object()) {
    auto it = call.args.json.find("value");
    if (it != call.args.json.end()) return *it;
  }
  throw CommandError("command " + call.command + " missing required key value");
}

// A removed key is sent with a null value and `exists` false, which tells it apart from a key that
// now holds null. Callers release the store's mutex first, so the event is not sent with the
// entries locked.
void emit_change(Host& host, const StoreFile& store, const std::string& key, const Json& value,
                 bool exists) {
  host.emit("store://change", Json{{"path", store.path.string()},
                                   {"resourceId", store.rid},
                                   {"key", key},
                                   {"value", value},
                                   {"exists", exists}});
}

// Removes every entry, announcing each key, for clear and reset (which has
// no defaults to go back to).
void remove_all(Host& host, StoreRegistry& registry, const std::shared_ptr<StoreFile>& store) {
  StoreEntries removed;
  {
    std::lock_guard lock(store->mutex);
    // The swap empties the store in one step under the lock. The old entries stay in `removed`, so
    // their keys can be announced after the lock is released.
    removed.swap(store->entries);
  }
  for (const auto& [key, value] : removed) emit_change(host, *store, key, nullptr, false);
  // One save is asked for however many keys went; a store that was already empty causes neither
  // events nor a save.
  if (!removed.empty()) registry.delayed_saves(host).touch(store);
}

Json all_keys(StoreFile& store) {
  std::lock_guard lock(store.mutex);
  Json keys = Json::array();
  for (const auto& [key, value] : store.entries) keys.push_back(key);
  return keys;
}

}  // namespace

Service make_store_service() {
  auto registry = std::make_shared<StoreRegistry>();
  Service service;
  service.name = "store";
  auto& c = service.commands;

  c["load"] = {[registry](Host& host, Call& call) {
                 fs::path path = resolve_store_path(host, arg_string(call, "path"));
                 // Held across the lookup, the file read and the registration, so two loads of one
                 // path cannot each make a store: the second waits and gets the first one's id.
                 std::lock_guard lock(registry->mutex);
                 auto found = registry->by_path.find(path);
                 // An id whose store is gone from the resources counts as not found; the new store
                 // then takes over the path's entry below.
                 if (found != registry->by_path.end() && host.resources().get<StoreFile>(found->second)) {
                   call.reply->ok(found->second);
                   return;
                 }
                 auto store = std::make_shared<StoreFile>();
                 store->path = path;
                 store->scope = host.context().permissions;
                 // Missing: start empty. There but unreadable (cut short,
                 // garbled, empty): keep its bytes under another name, then
                 // start empty; the page rebuilds what it can from other files.
                 if (read_store_file(path, store->entries)) {
                   if (auto kept = set_aside_unreadable(path))
                     std::fprintf(stderr, "store %s could not be read; kept as %s\n", path.c_str(), kept->c_str());
                 }
                 // The id exists only once the store has been added, and it must be put in the
                 // store because emit_change sends it with each event.
                 store->rid = host.resources().add(store);
                 registry->by_path[path] = store->rid;
                 call.reply->ok(store->rid);
               },
               true};

  // Looks up without opening: the reply is null when the path was not loaded or its store is gone,
  // and the file is not read. A forbidden path is still an error, not a null.
  c["get_store"] = {[registry](Host& host, Call& call) {
                      fs::path path = resolve_store_path(host, arg_string(call, "path"));
                      std::lock_guard lock(registry->mutex);
                      auto found = registry->by_path.find(path);
                      if (found != registry->by_path.end() && host.resources().get<StoreFile>(found->second))
                        call.reply->ok(found->second);
                      else
                        call.reply->ok(nullptr);
                    },
                    true};

  // Replies with a pair of value and presence, so a stored null, [null, true], differs from a
  // missing key, [null, false].
  c["get"] = {[](Host& host, Call& call) {
                std::uint64_t rid = arg_u64(call, "rid");
                std::string key = arg_string(call, "key");
                auto store = open_store(host, rid);
                std::lock_guard lock(store->mutex);
                auto it = store->entries.find(key);
                if (it == store->entries.end())
                  call.reply->ok(Json::array({nullptr, false}));
                else
                  call.reply->ok(Json::array({it->second, true}));
              },
              true};

  c["has"] = {[](Host& host, Call& call) {
                std::uint64_t rid = arg_u64(call, "rid");
                std::string key = arg_string(call, "key");
                auto store = open_store(host, rid);
                std::lock_guard lock(store->mutex);
                // A key that holds null counts as present.
                call.reply->ok(store->entries.count(key) > 0);
              },
              true};

  c["set"] = {[registry](Host& host, Call& call) {
                std::uint64_t rid = arg_u64(call, "rid");
                std::string key = arg_string(call, "key");
                const Json& value = value_arg(call);
                auto store = open_store(host, rid);
                {
                  std::lock_guard lock(store->mutex);
                  // Inserts or overwrites without comparing, so setting a key to the value it
                  // already has still sends an event and asks for a save.
                  store->entries[key] = value;
                }
                emit_change(host, *store, key, value, true);
                registry->delayed_saves(host).touch(store);
                call.reply->ok(nullptr);
              },
              true};

  c["delete"] = {[registry](Host& host, Call& call) {
                   std::uint64_t rid = arg_u64(call, "rid");
                   std::string key = arg_string(call, "key");
                   auto store = open_store(host, rid);
                   bool existed;
                   {
                     std::lock_guard lock(store->mutex);
                     // The erase count is 0 or 1. For a missing key the reply is false, with no
                     // event and no save.
                     existed = store->entries.erase(key) > 0;
                   }
                   if (existed) {
                     emit_change(host, *store, key, nullptr, false);
                     registry->delayed_saves(host).touch(store);
                   }
                   call.reply->ok(existed);
                 },
                 true};

  c["keys"] = {[](Host& host, Call& call) { call.reply->ok(all_keys(*store_arg(host, call))); }, true};

  c["values"] = {[](Host& host, Call& call) {
                   auto store = store_arg(host, call);
                   std::lock_guard lock(store->mutex);
                   Json values = Json::array();
                   for (const auto& [key, value] : store->entries) values.push_back(value);
                   call.reply->ok(std::move(values));
                 },
                 true};

  c["entries"] = {[](Host& host, Call& call) {
                    auto store = store_arg(host, call);
                    std::lock_guard lock(store->mutex);
                    Json entries = Json::array();
                    for (const auto& [key, value] : store->entries) entries.push_back(Json::array({key, value}));
                    call.reply->ok(std::move(entries));
                  },
                  true};

  c["length"] = {[](Host& host, Call& call) {
                   auto store = store_arg(host, call);
                   std::lock_guard lock(store->mutex);
                   call.reply->ok(store->entries.size());
                 },
                 true};

  auto clear = [registry](Host& host, Call& call) {
    remove_all(host, *registry, store_arg(host, call));
    call.reply->ok(nullptr);
  };
  c["clear"] = {clear, true};
  c["reset"] = {clear, true};

  c["reload"] = {[](Host& host, Call& call) {
                   auto store = store_arg(host, call);
                   // The file is read into a local map without the lock and moved in whole
                   // afterwards, so other commands see the old entries or the new ones, not a
                   // mixture. Success drops changes that were not yet saved, and no change events
                   // are sent.
                   StoreEntries entries;
                   // Unlike load, a failed re-read keeps what is in memory:
                   // wiping it would lose entries not yet saved.
                   if (auto error = read_store_file(store->path, entries)) throw CommandError(*error);
                   {
                     std::lock_guard lock(store->mutex);
                     store->entries = std::move(entries);
                   }
                   call.reply->ok(nullptr);
                 },
                 true};

  c["save"] = {[registry](Host& host, Call& call) {
                 auto store = store_arg(host, call);
                 // The entries are about to be written in full, so a delayed save still waiting
                 // would only write them again.
                 registry->cancel_delayed_save(*store);
                 if (auto error = save_store(*store)) throw CommandError(*error);
                 call.reply->ok(nullptr);
               },
               true};

  service.on_run_event = [registry](Host& host, const RunEvent& event) {
    if (event.kind != RunEventKind::Exit) return;
    {
      // The delayed saves are stopped before the final writes below. The inner scope gives up
      // `saves_mutex` before `mutex` is taken.
      std::lock_guard lock(registry->saves_mutex);
      if (registry->saves) registry->saves->stop();
    }
    std::lock_guard lock(registry->mutex);
    for (const auto& [path, rid] : registry->by_path) {
      auto store = host.resources().get<StoreFile>(rid);
      // The path was loaded once, but its store has since left the resources.
      if (!store) continue;
      // A failure is only logged, so one store that cannot be written does not keep the rest from
      // being saved.
      if (auto error = save_store(*store))
        std::fprintf(stderr, "failed to save store %s with error %s\n", path.c_str(), error->c_str());
    }
  };

  return service;
}

}  // namespace tsl
