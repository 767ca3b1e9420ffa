#pragma once

#include <filesystem>
#include <string>

#include "core/service.h"
#include "updater/update.h"

namespace tsl {

struct UpdaterOptions {
  // PEM authorities trusted besides the system store (tests).
  std::string extra_ca_pem;
  // The file an install replaces; empty: the running executable.
  std::filesystem::path executable;
  updater::RequestLimits limits;
};

// Commands check, download_and_install, download and install; settings
// {endpoints, pubkey, trustedAuthorities?} come from the configuration under
// "updater".
Service make_updater_service(UpdaterOptions options = {});

}  // namespace tsl
