#include <gtest/gtest.h>

#include <string>

#include "app_build_settings.h"
#include "updater/minisign.h"

namespace tsl::updater {
namespace {

// A malformed build setting would only show when the first update arrives.
TEST(ShippedKey, BuildSettingIsAMinisignPublicKey) {
  EXPECT_NO_THROW(decode_public_key(std::string(kBuildSettings.updater_pubkey)));
  EXPECT_THROW(decode_public_key("dW50cnVzdGVkIGNvbW1lbnQ6IHgK"), SignatureError);  // a comment line alone
}

}  // namespace
}  // namespace tsl::updater
