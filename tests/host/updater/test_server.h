// Test support: a temporary folder, a test certificate authority made with
// openssl, minisign keys and signatures made with the minisign program, and
// the HTTPS server of https_server.py.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "core/types.h"

namespace tsl::testing {

std::filesystem::path make_temp_dir();
void run_or_throw(const std::string& shell_command);
std::string read_text(const std::filesystem::path& path);
Bytes read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const Bytes& data);
std::string base64_of_file(const std::filesystem::path& path);

// A minisign key pair made with `minisign -G`.
struct MinisignKeys {
  std::filesystem::path public_key, secret_key;
  std::string pubkey_base64() const { return base64_of_file(public_key); }
};
MinisignKeys make_minisign_keys(const std::filesystem::path& dir, const std::string& name);
// Signs the file with `minisign -S` (prehashed, or legacy) and returns the
// Base64 of the signature file.
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy = false);

// A port that takes connections and never says a word: the kernel completes
// the TCP handshake for the backlog, nobody accepts, no TLS ever answers.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class HttpsServer {
 public:
  explicit HttpsServer(std::filesystem::path dir);  // makes the certificates, starts the server
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const { return port_; }
  std::string base() const { return "https://localhost:" + std::to_string(port_); }
  std::string ca_pem() const { return ca_pem_; }
  // routes: {path: {status, body?, file?, content_length?, location?, ...}};
  // location is sent as the Location header; content_length is
  // true (the body's, the default), false (none) or a number to announce;
  // https_server.py lists the ways to answer slowly or not at all.
  void set_routes(const Json& routes);
  // One {path, headers} per request, oldest first; clear_requests() empties.
  std::vector<Json> requests() const;
  void clear_requests();

 private:
  std::filesystem::path dir_;
  std::string ca_pem_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tsl::testing
