/*
 * Turns the updater's JSON configuration into an UpdaterSettings, checking shapes as it goes and
 * throwing at the first value it refuses. Missing and null entries are treated alike and leave the
 * defaults in place; unknown keys are ignored.
 */
#include "updater/updater_settings.h"

#include <stdexcept>

#include "updater/endpoint_url.h"

namespace tsl::updater {

namespace {

[[noreturn]] void bad(const std::string& what) { throw std::runtime_error("invalid updater settings: " + what); }

// Refuses the whole list if one item is not a string; an empty list is accepted.
std::vector<std::string> string_list(const Json& v, const char* name) {
  if (!v.is_array()) bad(std::string("`") + name + "` must be a list of texts");
  std::vector<std::string> out;
  for (const Json& item : v) {
    if (!item.is_string()) bad(std::string("`") + name + "` must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Matching is exact and case-sensitive, so "Quiet" is refused; a value that is not a string equals
// none of the names and ends in the same error.
InstallMode install_mode(const Json& v) {
  if (v == "passive") return InstallMode::Passive;
  if (v == "basicUi") return InstallMode::BasicUi;
  if (v == "quiet") return InstallMode::Quiet;
  bad("`installMode` must be one of passive, basicUi, quiet");
}

}  // namespace

UpdaterSettings decode_updater_settings(const Json& settings) {
  UpdaterSettings out;
  if (settings.is_null()) return out;
  if (!settings.is_object()) bad("expected an object");

  if (auto it = settings.find("endpoints"); it != settings.end() && !it->is_null())
    out.endpoints = string_list(*it, "endpoints");
  // Checked here so that a bad endpoint stops setup rather than a later update check. A URL
  // without a readable scheme is reported as a settings error, one with another scheme gets its
  // own text.
  for (const std::string& endpoint : out.endpoints) {
    std::string scheme;
    try {
      scheme = url_scheme(endpoint);
    } catch (const std::invalid_argument& e) {
      bad(std::string("endpoint: ") + e.what());
    }
    if (scheme != "https")
      throw std::runtime_error("The configured updater endpoint must use a secure protocol like `https`.");
  }

  if (auto it = settings.find("pubkey"); it != settings.end() && !it->is_null()) {
    if (!it->is_string()) bad("`pubkey` must be a text");
    out.pubkey = it->get<std::string>();
  }

  if (auto it = settings.find("trustedAuthorities"); it != settings.end() && !it->is_null()) {
    if (!it->is_string()) bad("`trustedAuthorities` must be a text");
    out.trusted_authorities = it->get<std::string>();
  }

  if (auto it = settings.find("windows"); it != settings.end() && !it->is_null()) {
    if (!it->is_object()) bad("`windows` must be an object");
    // An absent or null installMode keeps the Passive default.
    if (auto m = it->find("installMode"); m != it->end() && !m->is_null()) out.install_mode = install_mode(*m);
    if (auto a = it->find("installerArgs"); a != it->end() && !a->is_null())
      out.installer_args = string_list(*a, "installerArgs");
  }
  return out;
}

}  // namespace tsl::updater
