// The updater's configuration, read once when the service is set up.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"

namespace tsl::updater {

enum class InstallMode { Passive, BasicUi, Quiet };

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // URL templates, https only
  std::string pubkey;                  // Base64 of a minisign public-key file
  // PEM authorities trusted besides the system store: set by test builds
  // that serve updates from a loopback server, empty in shipped ones.
  std::string trusted_authorities;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
};

// Reads {endpoints, pubkey, trustedAuthorities?, windows?: {installMode?,
// installerArgs?}}; null
// gives the defaults. Throws std::runtime_error with the refusal text when an
// endpoint is not https or a value has the wrong shape.
UpdaterSettings decode_updater_settings(const Json& settings);

}  // namespace tsl::updater
