/*
 * Decodes minisign keys and signatures and checks a package against them with libsodium. The outer
 * Base64 layer yields a small text file, whose key or signature line is Base64 again and is cut
 * into fields at fixed offsets. Verification compares key ids, then checks the signature over the
 * data or its 64-byte hash, then a second signature over the first one and the trusted comment.
 * Refusals are thrown as SignatureError, so a normal return means that both signatures held.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include "updater/package_file.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tsl::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix: decode_signature drops exactly this many characters,
// and the rest must be byte for byte what the global signature covers.
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init returns 1 when it has already run, so repeated calls pass and only a negative result
// is an error.
void ensure_sodium() {
  if (sodium_init() < 0) throw SignatureError("the cryptography library could not be initialised");
}

// Strict standard Base64; nullopt when the text is not that.
std::optional<Bytes> base64_decode(std::string_view text) {
  // Room for each full group of four characters plus a partial one: 56 characters give 45 bytes,
  // enough for a 42-byte key.
  Bytes out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports where it stopped instead of failing on trailing
  // characters, hence the comparison with the end of the text. No characters are skipped, so a
  // stray newline gives nullopt too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Takes LF and CRLF endings. Inner blank lines are kept, so line positions hold; an unterminated
// last line counts unless it is empty.
std::vector<std::string> lines_of(const Bytes& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::uint8_t c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Needs offset + N <= from.size(), which is not checked here; the decoders test the total size
// first.
template <size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const Bytes& from, size_t offset) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

}  // namespace

MinisignPublicKey decode_public_key(std::string_view base64_file) {
  auto file = base64_decode(base64_file);
  if (!file) throw SignatureError("the updater public key is not valid Base64");
  auto lines = lines_of(*file);
  // A comment line, then the key line.
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    throw SignatureError("the updater public key is not a minisign public key file");
  auto raw = base64_decode(lines[1]);
  // 2 algorithm bytes, 8 of key id and 32 of key make 42; the offsets 2 and 10 below rely on it.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    throw SignatureError("the updater public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

MinisignSignature decode_signature(std::string_view base64_file) {
  auto file = base64_decode(base64_file);
  if (!file)
    throw SignatureError(
        "The signature could not be decoded. It must be the contents of the .sig file made by the packaging "
        "tool, as a string.");
  auto lines = lines_of(*file);
  // Lines after the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    throw SignatureError("the signature is not a minisign signature file");

  auto raw = base64_decode(lines[1]);
  // 2 + 8 + 64 = 74 bytes. The second letter picks the mode: `d` signs the data itself, `D` its
  // hash.
  if (!raw || raw->size() != 74 || (*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D'))
    throw SignatureError("the signature is not an Ed25519 minisign signature");
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) throw SignatureError("the signature's trusted comment signature is malformed");

  MinisignSignature sig;
  sig.prehashed = (*raw)[1] == 'D';
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  sig.trusted_comment = lines[2].substr(kTrusted.size());
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

namespace {

// Runs first in both verifiers, so libsodium is initialised before any hashing and a wrong key is
// reported without reading the package.
void check_key_id(const MinisignPublicKey& key, const MinisignSignature& sig) {
  ensure_sodium();
  if (key.key_id != sig.key_id)
    throw SignatureError("the package was signed with a different key than the updater public key");
}

void check_signature(const MinisignPublicKey& key, const MinisignSignature& sig, const std::uint8_t* message,
                     std::size_t size) {
  if (crypto_sign_verify_detached(sig.signature.data(), message, size, key.key.data()) != 0)
    throw SignatureError("the package signature does not match its contents");
  // Rebuilds the signed bytes: the 64 signature bytes, then the comment without its prefix. This
  // ties the comment to this one signature.
  Bytes global_message(sig.signature.begin(), sig.signature.end());
  global_message.insert(global_message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0)
    throw SignatureError("the signature's trusted comment does not verify");
}

}  // namespace

void verify_signature(const MinisignPublicKey& key, const MinisignSignature& sig, const Bytes& data) {
  check_key_id(key, sig);
  if (!sig.prehashed) return check_signature(key, sig, data.data(), data.size());
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  check_signature(key, sig, digest.data(), digest.size());
}

void verify_signature_of_file(const MinisignPublicKey& key, const MinisignSignature& sig,
                              const std::filesystem::path& file) {
  check_key_id(key, sig);
  if (!sig.prehashed) {
    Bytes data;
    read_blocks(file, [&](const std::uint8_t* block, std::size_t size) { data.insert(data.end(), block, block + size); });
    return check_signature(key, sig, data.data(), data.size());
  }
  crypto_generichash_state state;
  // The output length is a BLAKE2b parameter, so it must equal the one given to final; hashing by
  // blocks then matches the single call in verify_signature.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  read_blocks(file, [&](const std::uint8_t* block, std::size_t size) { crypto_generichash_update(&state, block, size); });
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  check_signature(key, sig, digest.data(), digest.size());
}

}  // namespace tsl::updater
