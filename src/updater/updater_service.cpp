/*
 * Builds the updater service, whose setup step decodes the configuration and whose four commands
 * look for an update, download it and install it. The commands share one state object, and
 * make_env copies it into an UpdaterEnv for the work that follows, so setup has to run first for
 * the configured endpoints and key to be there. A check stores the found update among the host's
 * resources and answers with its id. The later commands take that id back, and a separate download
 * hands out a second id that install consumes.
 */
#include "updater/updater_service.h"

#include <memory>
#include <mutex>

#include "config/context.h"
#include "core/host.h"
#include "updater/linux_install.h"
#include "updater/update.h"

namespace tsl {

namespace {

using namespace updater;

// The mutex guards settings and options once the service's lambdas share this object; the factory
// fills options before that, without locking.
struct UpdaterState {
  std::mutex mutex;
  UpdaterSettings settings;
  UpdaterOptions options;
};

// Copies everything under the lock and returns it by value, so slow network and install work runs
// unlocked on a snapshot that a later setup cannot change halfway.
UpdaterEnv make_env(Host& host, UpdaterState& state) {
  std::lock_guard lock(state.mutex);
  UpdaterEnv env;
  env.settings = state.settings;
  env.current_version = host.context().identity.version;
  env.extra_ca_pem = state.options.extra_ca_pem;
  if (!state.settings.trusted_authorities.empty()) {
    // The newline keeps the last line of one PEM block from running into the first line of the
    // next.
    if (!env.extra_ca_pem.empty()) env.extra_ca_pem += "\n";
    env.extra_ca_pem += state.settings.trusted_authorities;
  }
  env.executable = state.options.executable;
  env.limits = state.options.limits;
  return env;
}

std::optional<std::string> optional_string(const Call& call, const std::string& key) {
  const Json* v = optional_arg(call, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) invalid_arg(call, key, "invalid type: " + std::string(v->type_name()) + ", expected a string");
  return v->get<std::string>();
}

// {name: value} or [[name, value], ...].
Headers read_headers(const Call& call) {
  Headers headers;
  const Json* v = optional_arg(call, "headers");
  if (!v) return headers;
  // The loops below count on this call not returning: right after it they read the values as
  // strings.
  auto bad = [&] { invalid_arg(call, "headers", "expected a map or a list of [name, value] pairs of strings"); };
  if (v->is_object()) {
    for (auto& [name, value] : v->items()) {
      if (!value.is_string()) bad();
      // Names in the map form are unique, so a header that has to be sent twice needs the list
      // form, which also keeps the caller's order.
      headers.emplace_back(name, value.get<std::string>());
    }
  } else if (v->is_array()) {
    for (const Json& pair : *v) {
      // The array and size tests come first because the two index accesses are valid only on an
      // array of two elements.
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) bad();
      headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  } else {
    bad();
  }
  return headers;
}

void read_request_options(const Call& call, RequestOptions& options) {
  options.headers = read_headers(call);
  // Without the argument, the default held by RequestOptions stays in force.
  if (optional_arg(call, "timeout")) options.timeout = std::chrono::milliseconds(arg_u64(call, "timeout"));
  options.proxy = optional_string(call, "proxy");
}

// Turns an id argument into a shared pointer of the wanted type, or throws. The range test
// precedes the narrowing cast, since an id such as 4294967297 could otherwise wrap to 1 and name a
// different resource. The returned pointer keeps the object alive even if its id is closed while
// the command is still running.
template <typename T>
std::shared_ptr<T> resource_arg(Host& host, const Call& call, const std::string& key) {
  std::uint64_t rid = arg_u64(call, key);
  auto object = rid <= UINT32_MAX ? host.resources().get<T>(static_cast<ResourceId>(rid)) : nullptr;
  if (!object) throw CommandError("resource id " + std::to_string(rid) + " is invalid");
  return object;
}

// Downloads with progress on the call's channel, which is closed afterwards
// whether or not the download succeeded.
std::unique_ptr<PackageFile> download_with_channel(Host& host, Call& call, const UpdaterEnv& env, const UpdateResource& update) {
  RequestOptions options;
  read_request_options(call, options);
  std::shared_ptr<Channel> channel = host.channel(require_arg(call, "onEvent"));
  // Declared after channel, so it is destroyed first and its reference is still valid then. The
  // return value is complete by that time, so the end follows the progress messages sent during
  // the download.
  struct EndChannel {
    Channel& channel;
    ~EndChannel() { channel.end(); }
  } end_channel{*channel};
  return download_update(env, update, options, [&](const Json& message) { channel->send(message); });
}

}  // namespace

Service make_updater_service(UpdaterOptions options) {
  // Every lambda below captures this pointer by value, so the state lives as long as any of them
  // does.
  auto state = std::make_shared<UpdaterState>();
  state->options = std::move(options);

  Service service;
  service.name = "updater";
  service.setup = [state](Host&, const Json& settings) {
    // Decoding comes before the lock and the assignment, so settings that are refused leave the
    // previous ones untouched.
    UpdaterSettings decoded = decode_updater_settings(settings);
    std::lock_guard lock(state->mutex);
    state->settings = std::move(decoded);
    // Taken now: once replaced, the running file no longer has this name.
    if (state->options.executable.empty()) {
      try {
        state->options.executable = current_executable();
      } catch (const std::exception&) {
        // An install then fails with its own text.
      }
    }
  };

  service.commands["check"] = {[state](Host& host, Call& call) {
                                 CheckOptions options;
                                 read_request_options(call, options);
                                 options.target = optional_string(call, "target");
                                 auto update = check_for_update(make_env(host, *state), options);
                                 // Having no update is a normal answer, a JSON null, and registers
                                 // no resource.
                                 if (!update) return call.reply->ok(Json());
                                 ResourceId rid = host.resources().add(update);
                                 call.reply->ok(update->to_page(rid));
                               },
                               true};

  service.commands["download_and_install"] = {[state](Host& host, Call& call) {
                                                auto update = resource_arg<UpdateResource>(host, call, "rid");
                                                // One snapshot serves both the download and the
                                                // install, so both steps see the same settings.
                                                UpdaterEnv env = make_env(host, *state);
                                                auto package = download_with_channel(host, call, env, *update);
                                                install_update(env, *package);
                                                call.reply->ok(Json());
                                              },
                                              true};

  service.commands["download"] = {[state](Host& host, Call& call) {
                                    auto update = resource_arg<UpdateResource>(host, call, "rid");
                                    auto bytes = std::make_shared<DownloadedPackage>();
                                    // The file is in place before the object is registered, so a
                                    // failed download leaves no id behind.
                                    bytes->file = download_with_channel(host, call, make_env(host, *state), *update);
                                    call.reply->ok(host.resources().add(bytes));
                                  },
                                  true};

  service.commands["install"] = {[state](Host& host, Call& call) {
                                   // Called for its check alone: it throws unless updateRid names
                                   // a live update, and the result is dropped.
                                   resource_arg<UpdateResource>(host, call, "updateRid");
                                   auto bytes = resource_arg<DownloadedPackage>(host, call, "bytesRid");
                                   install_update(make_env(host, *state), *bytes->file);
                                   // Reached only when the install did not throw, so after a
                                   // failure the id stays valid and the same download can be
                                   // installed again.
                                   host.resources().close(static_cast<ResourceId>(arg_u64(call, "bytesRid")));
                                   call.reply->ok(Json());
                                 },
                                 true};
  return service;
}

}  // namespace tsl
