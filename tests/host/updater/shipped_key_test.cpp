#include <gtest/gtest.h>

#include "build_settings.h"
#include "updater/minisign.h"

namespace tsl::updater {
namespace {

// A malformed build setting would only show when the first update arrives.
TEST(ShippedKey, BuildSettingIsAMinisignPublicKey) {
  EXPECT_NO_THROW(decode_public_key(TSL_BUILD_UPDATER_PUBKEY));
  EXPECT_THROW(decode_public_key("dW50cnVzdGVkIGNvbW1lbnQ6IHgK"), SignatureError);  // a comment line alone
}

}  // namespace
}  // namespace tsl::updater
