/*
 * Runs an update in three separate calls. The check asks the endpoints in order until one gives a
 * usable description or reports that there is no update, and returns a resource holding address
 * and signature. The download streams that address into a temporary file, reports progress and
 * verifies the signature before handing the file over. The install puts that file in place of the
 * executable.
 */
#include "updater/update.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "updater/endpoint_url.h"
#include "updater/linux_install.h"
#include "updater/minisign.h"
#include "updater/release.h"

namespace tsl::updater {

namespace {

// Header names ignore case. The cast is needed because tolower is undefined for negative char
// values.
bool same_name(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

HttpRequest make_request(const UpdaterEnv& env, const std::string& url, const char* accept,
                         const RequestOptions& options) {
  HttpRequest req;
  req.url = url;
  req.headers = {{"Accept", accept}, {"User-Agent", "tessolane-updater/" + env.current_version}};
  for (const auto& [name, value] : options.headers) {
    // A caller's header replaces the default of the same name instead of being sent beside it;
    // "user-agent" removes "User-Agent". If the caller repeats a name, the last value stays.
    std::erase_if(req.headers, [&](const auto& h) { return same_name(h.first, name); });
    req.headers.emplace_back(name, value);
  }
  req.timeout = options.timeout;
  req.connect_timeout = env.limits.connect;
  req.proxy = options.proxy;
  req.extra_ca_pem = env.extra_ca_pem;
  return req;
}

// Rethrows as std::runtime_error, the type check_for_update catches to try the next endpoint.
Json parse_json(const Bytes& body) {
  try {
    return Json::parse(body.begin(), body.end());
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("error decoding response body: ") + e.what());
  }
}

}  // namespace

// Absent date and body become explicit nulls. The address, signature and install settings are left
// out, as the page is not given them.
Json UpdateResource::to_page(ResourceId rid) const {
  return Json{{"rid", rid},
              {"currentVersion", current_version},
              {"version", version},
              {"date", date ? Json(*date) : Json()},
              {"body", body ? Json(*body) : Json()},
              {"rawJson", raw_json}};
}

std::shared_ptr<UpdateResource> check_for_update(const UpdaterEnv& env, const CheckOptions& options) {
  if (env.settings.endpoints.empty()) throw std::runtime_error("Updater does not have any endpoints set.");
  SemVer current = parse_semver(env.current_version);
  std::string target = resolve_target(options.target);
  std::string key = platform_key(options.target);

  // Holds the latest transport or decoding failure. It is cleared on success, so an error from an
  // earlier endpoint does not spoil a later good answer.
  std::optional<std::string> last_error;
  std::optional<Release> release;
  Json raw_json;
  for (const std::string& endpoint : env.settings.endpoints) {
    std::string url;
    try {
      url = parse_url(fill_endpoint(endpoint, env.current_version, target, arch_name()));
    } catch (const std::invalid_argument& e) {
      // A malformed endpoint is a settings error and ends the check at once, unlike a failed
      // request, which moves on.
      throw std::runtime_error(e.what());
    }
    HttpRequest request = make_request(env, url, "application/json", options);
    if (!request.timeout) request.timeout = env.limits.check;
    request.max_body_bytes = env.limits.release_bytes;
    HttpResponse response;
    try {
      response = http_get_all(request);
    } catch (const TransportError& e) {
      last_error = e.what();
      continue;
    }
    // Leaves last_error as it was: if the first endpoint cannot be reached and the second answers
    // 500, the first one's error is thrown. If no error was recorded, the general message below is
    // used.
    if (!response.status.success()) continue;
    // 204 is an answer, not a failure: there is no update, and the remaining endpoints are not
    // asked.
    if (response.status.code == 204) return nullptr;
    try {
      raw_json = parse_json(response.body);
      release = decode_release(raw_json, key);
      last_error.reset();
      break;
    } catch (const std::runtime_error& e) {
      last_error = e.what();
    }
  }
  if (last_error) throw std::runtime_error(*last_error);
  if (!release) throw std::runtime_error("Could not fetch a valid release JSON from the remote");

  // Only a strictly higher version counts. With 1.2.0 running, 1.2.0+5 gives null, while
  // 1.3.0-rc.1 is offered.
  if (!(release->version > current)) return nullptr;

  auto update = std::make_shared<UpdateResource>();
  update->current_version = env.current_version;
  update->version = to_string(release->version);
  if (release->pub_date) update->date = format_rfc3339(*release->pub_date);
  update->body = release->notes;
  update->raw_json = raw_json;
  update->download_url = release->url;
  update->signature = release->signature;
  update->platform_key = key;
  update->install_mode = env.settings.install_mode;
  update->installer_args = env.settings.installer_args;
  return update;
}

std::unique_ptr<PackageFile> download_update(const UpdaterEnv& env, const UpdateResource& update,
                                             const RequestOptions& options, const ProgressSink& progress) {
  // The signature proves the bytes, but a package fetched in the clear still
  // tells the network what is installed and invites tampering.
  bool secure = false;
  // An address that does not parse leaves `secure` false and is refused like plain http.
  try {
    secure = url_scheme(update.download_url) == "https";
  } catch (const std::invalid_argument&) {
  }
  if (!secure)
    throw std::runtime_error("refused to download the update from " + update.download_url +
                             ": the package address must use https");
  // Owned from here on, so an exception in any later step also removes the temporary file.
  auto package = std::make_unique<PackageFile>();
  HttpHandlers handlers;
  // Returning false for a failing status keeps Started from being reported; the status is turned
  // into an error after http_get. An unknown length is sent as null.
  handlers.on_response = [&](const HttpStatus& status, std::optional<std::uint64_t> length) {
    if (!status.success()) return false;
    progress(Json{{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json()}}}});
    return true;
  };
  // The block is written before it is reported, so Progress never counts bytes that failed to
  // reach the file.
  handlers.on_block = [&](const std::uint8_t* block, size_t size) {
    package->append(block, size);
    progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", size}}}});
  };

  // No limit on the whole download, which may be long on a slow line: only
  // on a connection that has stopped delivering or crawls, and on the size.
  HttpRequest request = make_request(env, update.download_url, "application/octet-stream", options);
  request.stall_timeout = env.limits.download_stall;
  request.min_rate = env.limits.download_rate;
  request.max_body_bytes = env.limits.package_bytes;
  HttpStatus status = http_get(request, handlers);
  if (!status.success()) throw std::runtime_error("Download request failed with status: " + status.text());
  package->finish();
  // Sent before verification, so Finished means only that the bytes have arrived; the signature
  // can still be refused.
  progress(Json{{"event", "Finished"}});

  MinisignPublicKey key = decode_public_key(env.settings.pubkey);
  MinisignSignature signature = decode_signature(update.signature);
  // Reads the finished file back from disk, so the check covers what was stored rather than the
  // blocks as they arrived.
  verify_signature_of_file(key, signature, package->path());
  return package;
}

// Checks no signature itself, so it must be given a package that download_update returned. The
// PackageFile must outlive the call, because its destructor deletes the file being installed.
void install_update(const UpdaterEnv& env, const PackageFile& package) {
  if (env.executable.empty()) throw std::runtime_error("could not locate the running executable");
  install_executable_file(package.path(), env.executable);
}

}  // namespace tsl::updater
