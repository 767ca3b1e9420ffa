// The update sequence: checking the endpoints for a newer release,
// downloading and verifying its package, installing it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/resources.h"
#include "core/types.h"
#include "updater/http_get.h"
#include "updater/package_file.h"
#include "updater/updater_settings.h"

namespace tsl::updater {

// How long the update server may keep the application waiting, and how
// much it may send where a small answer is expected. Passing one fails the
// request as a lost connection does, so start-up goes on.
struct RequestLimits {
  std::chrono::milliseconds connect{10'000};      // connection and TLS handshake
  std::chrono::milliseconds check{30'000};        // the whole check answer
  std::chrono::seconds download_stall{30};        // a download with no bytes arriving
  std::uint64_t release_bytes = 1u << 20;         // the release description
  // A package is some tens of megabytes; one that cannot come at a modest
  // line's pace, or that is far larger than any program, is given up.
  RateFloor download_rate{16u << 10, std::chrono::seconds(60)};
  std::uint64_t package_bytes = 256ull << 20;
};

// What the sequence needs from its surroundings.
struct UpdaterEnv {
  UpdaterSettings settings;
  std::string current_version;
  std::string extra_ca_pem;           // authorities trusted besides the system store
  std::filesystem::path executable;   // the file an install replaces
  RequestLimits limits;
};

struct RequestOptions {
  Headers headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
};

struct CheckOptions : RequestOptions {
  std::optional<std::string> target;
};

// A found update, kept as a resource of the page.
struct UpdateResource : Resource {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;  // RFC 3339
  std::optional<std::string> body;
  Json raw_json;
  // Host only.
  std::string download_url;
  std::string signature;
  std::string platform_key;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;

  Json to_page(ResourceId rid) const;
};

// A downloaded and verified package.
struct DownloadedPackage : Resource {
  std::unique_ptr<PackageFile> file;
};

// Null when there is no newer release. Throws std::runtime_error with the
// page's text.
std::shared_ptr<UpdateResource> check_for_update(const UpdaterEnv& env, const CheckOptions& options);

// Downloads the package, reporting Started, one Progress per block and
// Finished, then verifies its signature. Throws on any failure.
using ProgressSink = std::function<void(const Json& message)>;
std::unique_ptr<PackageFile> download_update(const UpdaterEnv& env, const UpdateResource& update,
                                             const RequestOptions& options, const ProgressSink& progress);

// Installs a verified package over the running executable.
void install_update(const UpdaterEnv& env, const PackageFile& package);

}  // namespace tsl::updater
