/*
 * Gives the updater tests real peers to run against, by calling the openssl and minisign programs
 * through the shell and starting a Python HTTPS server as a child process. An HttpsServer first
 * makes a certificate authority and a server certificate in its folder, then spawns the script and
 * learns the port from the first line it prints. After that the two sides meet in files of that
 * folder: routes go out in routes.json, and requests come back as lines of requests.jsonl. The
 * folder therefore has to outlive the server object.
 */
#include "test_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tsl::testing {

namespace fs = std::filesystem;

fs::path make_temp_dir() {
  // mkdtemp writes the unique name over the X's in place, hence a mutable string, which then holds
  // the path to return. Removing the folder is left to the caller.
  std::string pattern = (fs::temp_directory_path() / "tsl-updater-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void run_or_throw(const std::string& shell_command) {
  if (std::system((shell_command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("command failed: " + shell_command);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Bytes read_bytes(const fs::path& path) {
  std::string s = read_text(path);
  return Bytes(s.begin(), s.end());
}

void write_bytes(const fs::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64_of_file(const fs::path& path) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes in = read_bytes(path);
  std::string out;
  // Three bytes become four characters, and a short tail is padded with '='. The single byte 0x4D
  // gives n = 0x4D0000, so indexes 19 and 16 and two pads: "TQ==".
  for (size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t n = in[i] << 16;
    if (i + 1 < in.size()) n |= in[i + 1] << 8;
    if (i + 2 < in.size()) n |= in[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

MinisignKeys make_minisign_keys(const fs::path& dir, const std::string& name) {
  MinisignKeys keys{dir / (name + ".pub"), dir / (name + ".key")};
  // -W leaves the secret key without a password, so neither this call nor a later signing stops at
  // a prompt.
  run_or_throw("minisign -G -f -W -p '" + keys.public_key.string() + "' -s '" + keys.secret_key.string() + "'");
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const fs::path& file, bool legacy) {
  fs::path sig = file.string() + ".minisig";
  run_or_throw(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + keys.secret_key.string() + "' -m '" +
               file.string() + "' -x '" + sig.string() + "' -t 'test package'");
  return base64_of_file(sig);
}

SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 here, so the kernel picks a free one at bind and getsockname has to ask
  // which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot open a listening socket");
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

HttpsServer::HttpsServer(fs::path dir) : dir_(std::move(dir)) {
  // Opens a shell quote that each use closes: d + "ca.key'" becomes '/tmp/x/ca.key' for the folder
  // /tmp/x.
  const std::string d = "'" + dir_.string() + "/";
  run_or_throw("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
               " -subj '/CN=Updater Test CA' -keyout " + d + "ca.key' -out " + d + "ca.pem'");
  // The temporary stream closes at the end of the statement, so the file is complete before
  // openssl reads it. localhost has to be among the names, because base() builds its addresses
  // with it.
  std::ofstream(dir_ / "server.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  run_or_throw("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost"
               " -keyout " + d + "server.key' -out " + d + "server.csr'");
  run_or_throw("openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
               "ca.key' -CAcreateserial -days 2 -out " + d + "server.pem' -extfile " + d + "server.ext'");
  ca_pem_ = read_text(dir_ / "ca.pem");
  set_routes(Json::object());

  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string script = TSL_SOURCE_DIR "/tests/host/updater/https_server.py";
  std::string folder = dir_.string(), cert = (dir_ / "server.pem").string(), key = (dir_ / "server.key").string();
  char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), folder.data(), cert.data(), key.data(),
                  nullptr};
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the test server");
  }
  // The parent's copy of the write end is closed by now, so a child that dies early ends the loop
  // with an empty line, which atoi turns into 0 and the check below rejects.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the test server did not start");
}

HttpsServer::~HttpsServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

void HttpsServer::set_routes(const Json& routes) {
  // Written whole and renamed, so the server never reads half a file.
  std::ofstream(dir_ / "routes.json.tmp") << routes.dump();
  fs::rename(dir_ / "routes.json.tmp", dir_ / "routes.json");
}

std::vector<Json> HttpsServer::requests() const {
  std::vector<Json> out;
  // With no file yet, or after clear_requests(), the stream fails to open and the result is empty.
  std::ifstream in(dir_ / "requests.jsonl");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(Json::parse(line));
  return out;
}

void HttpsServer::clear_requests() { fs::remove(dir_ / "requests.jsonl"); }

}  // namespace tsl::testing
