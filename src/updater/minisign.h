// Minisign public keys and signatures (Ed25519, legacy and prehashed) and
// their verification.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/types.h"

namespace tsl::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": over the BLAKE2b-512 hash of the data
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Both take the Base64 text of the whole file, as settings and releases
// carry them.
MinisignPublicKey decode_public_key(std::string_view base64_file);
MinisignSignature decode_signature(std::string_view base64_file);

// Throws SignatureError when the signature does not hold for the data.
void verify_signature(const MinisignPublicKey& key, const MinisignSignature& sig, const Bytes& data);
// The same for a file, read block by block for a prehashed signature (a
// legacy one signs the bytes themselves, so the file is read whole).
void verify_signature_of_file(const MinisignPublicKey& key, const MinisignSignature& sig,
                              const std::filesystem::path& file);

}  // namespace tsl::updater
