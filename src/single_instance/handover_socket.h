// The instance socket: the running instance serves hand-overs on it from the
// GLib main loop; a second launch sends its hand-over and waits for the
// answer. Only peers of this user are spoken to.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "single_instance/handover.h"

namespace tsl {

class HandOverServer {
 public:
  // Runs on the main thread for every complete record; the peer gets its
  // answer after this returns.
  using OnRecord = std::function<void(const CopyData&)>;

  // Replaces any socket file left at `path` (the caller holds the instance
  // lock, so it can only be stale). Null when the socket cannot be made.
  static std::unique_ptr<HandOverServer> listen(const std::filesystem::path& path, OnRecord on_record);

  // Stops serving, drops open connections and removes the socket file.
  ~HandOverServer();
  HandOverServer(const HandOverServer&) = delete;
  HandOverServer& operator=(const HandOverServer&) = delete;

  struct Connection;

 private:
  HandOverServer() = default;
  void accept_ready();
  void drop(Connection* connection);
  bool read_ready(Connection* connection);

  std::filesystem::path path_;
  OnRecord on_record_;
  int fd_ = -1;
  unsigned watch_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
};

enum class SendResult {
  Acknowledged,  // the running instance handled it
  NoListener,    // nobody serves the socket (or a peer of another user does)
  Lost,          // the connection ended before the answer
  NoAnswer,      // no answer within the time limit
};

SendResult send_handover(const std::filesystem::path& path, const CopyData& record,
                         std::chrono::milliseconds answer_limit);

}  // namespace tsl
