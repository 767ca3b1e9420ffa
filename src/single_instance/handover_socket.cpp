/*
 * Carries one record over a Unix stream socket and brings back a one-byte acknowledgement. The
 * server lives on the GLib main loop: a watch on the listening socket accepts peers, and each
 * connection gets a read watch and a time limit until its first whole frame goes to the record
 * callback. The client, send_handover, blocks its caller and polls against one deadline. Both ends
 * check that the peer runs as the same user before they exchange data.
 */
#include "single_instance/handover_socket.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace tsl {

namespace {

constexpr std::size_t kMaxConnections = 32;
// A peer that has not sent a whole record by then is dropped.
constexpr guint kReadLimitMs = 5000;

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 bytes passes
  // and one of 108 does not.
  if (text.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// The kernel supplies the credentials, not the peer. A failed query counts as another user.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

// Closed entirely, not merely done writing (a peer that shut down its
// writing side still waits for the answer).
bool peer_is_gone(int fd) {
  // POLLHUP is reported even with no events requested, and the zero timeout makes this a check
  // that never waits.
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
}

}  // namespace

// One accepted peer. A zero `watch` or `timer` and an fd of -1 mean that drop() has nothing to
// release there.
struct HandOverServer::Connection {
  HandOverServer* server = nullptr;
  int fd = -1;
  guint watch = 0;
  guint timer = 0;
  Bytes buffer;
};

// Answers null when the path is too long or the socket cannot be set up. A file already at the
// path is removed, since bind() fails on an existing one; the caller must therefore already be the
// first instance, or it would cut off a running server.
std::unique_ptr<HandOverServer> HandOverServer::listen(const std::filesystem::path& path, OnRecord on_record) {
  auto addr = socket_address(path);
  if (!addr) return nullptr;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return nullptr;
  }
  ::chmod(path.c_str(), 0600);
  std::unique_ptr<HandOverServer> server(new HandOverServer());
  server->path_ = path;
  server->on_record_ = std::move(on_record);
  server->fd_ = fd;
  // The watch keeps a raw pointer to the server. Moving the unique_ptr leaves the object where it
  // is, and the destructor removes the watch.
  server->watch_ = g_unix_fd_add(
      fd, G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<HandOverServer*>(data)->accept_ready();
        return G_SOURCE_CONTINUE;
      },
      server.get());
  return server;
}

// drop() erases the entry it is given, so the loop ends, and it removes the sources that still
// point to this server.
HandOverServer::~HandOverServer() {
  while (!connections_.empty()) drop(connections_.back().get());
  if (watch_) g_source_remove(watch_);
  // Remove the file before the lock goes, so a new first instance never
  // sees ours.
  ::unlink(path_.c_str());
  ::close(fd_);
}

// Takes every waiting peer until accept4() fails, normally because the queue is empty. A refused
// peer is closed and the loop goes on to those behind it.
void HandOverServer::accept_ready() {
  while (true) {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!peer_is_this_user(fd) || connections_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->server = this;
    connection->fd = fd;
    // Hang-ups and errors also lead to read_ready(), where read() reports them and the connection
    // is dropped.
    connection->watch = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
          auto* c = static_cast<Connection*>(data);
          return c->server->read_ready(c) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        connection.get());
    connection->timer = g_timeout_add(
        kReadLimitMs,
        [](gpointer data) -> gboolean {
          auto* c = static_cast<Connection*>(data);
          // Returning G_SOURCE_REMOVE ends this timer, so its id is cleared first to keep drop()
          // from removing it as well.
          c->timer = 0;
          c->server->drop(c);
          return G_SOURCE_REMOVE;
        },
        connection.get());
    connections_.push_back(std::move(connection));
  }
}

// Destroys the connection, so the pointer is dead afterwards. A callback that drops its own
// connection first clears the id of its own source and then ends it through its return value.
void HandOverServer::drop(Connection* connection) {
  if (connection->watch) g_source_remove(connection->watch);
  if (connection->timer) g_source_remove(connection->timer);
  if (connection->fd >= 0) ::close(connection->fd);
  std::erase_if(connections_, [&](const auto& c) { return c.get() == connection; });
}

// Answers whether the connection's watch stays.
bool HandOverServer::read_ready(Connection* connection) {
  std::uint8_t chunk[8192];
  while (true) {
    ssize_t n = ::read(connection->fd, chunk, sizeof chunk);
    if (n > 0) {
      connection->buffer.insert(connection->buffer.end(), chunk, chunk + n);
      CopyData record;
      // The whole buffer is decoded again after each read, so a record may arrive in any number of
      // pieces: a frame of 20000 bytes takes at least three reads.
      FrameStatus status = decode_frame(connection->buffer, record);
      if (status == FrameStatus::Incomplete) continue;
      // Complete or oversize: this connection is done either way.
      int fd = connection->fd;
      // Taking the descriptor out keeps drop() from closing it, as the answer still has to be
      // sent. Dropping before the callback also stops the timer, so it cannot fire on this
      // connection if the callback runs the main loop.
      connection->fd = -1;
      connection->watch = 0;  // removed by returning false
      drop(connection);
      // A launch that gave up waiting has closed its end: it has told its
      // user that the hand-over failed, so the record must not act now.
      if (status == FrameStatus::Complete && !peer_is_gone(fd)) {
        on_record_(record);
        // Sent only after the callback has returned. MSG_NOSIGNAL turns a peer that has closed
        // meanwhile into an error instead of a SIGPIPE that would end the process.
        std::uint8_t answer = kAcknowledgement;
        (void)::send(fd, &answer, 1, MSG_NOSIGNAL);
      }
      ::close(fd);
      return false;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing more to read for now; the partial record stays in the buffer and the watch stays on.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of input before a whole record, or an error.
    connection->watch = 0;
    drop(connection);
    return false;
  }
}

// NoListener is returned only before any byte is sent, so a retry after it cannot deliver the
// record twice. NoAnswer means that the deadline passed, Lost that the connection failed or ended
// without a valid answer; in both cases the record may have arrived.
SendResult send_handover(const std::filesystem::path& path, const CopyData& record,
                         std::chrono::milliseconds answer_limit) {
  auto addr = socket_address(path);
  if (!addr) return SendResult::NoListener;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return SendResult::NoListener;
  // Closes the socket on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  // A full backlog answers EAGAIN at once; the caller retries.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0) return SendResult::NoListener;
  if (!peer_is_this_user(fd)) return SendResult::NoListener;

  // Sending and waiting share this limit: of 2000 ms, 1500 spent on sending leave 500 for the
  // answer.
  const auto deadline = std::chrono::steady_clock::now() + answer_limit;
  auto wait_for = [&](short events) -> int {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Follows poll()'s results: 0 for time up, negative for an error. Less than a whole
    // millisecond left counts as time up.
    if (left.count() <= 0) return 0;
    pollfd p{fd, events, 0};
    int r;
    do r = ::poll(&p, 1, static_cast<int>(left.count()));
    while (r < 0 && errno == EINTR);
    return r;
  };

  Bytes frame = encode_frame(record);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      // The socket may take only part of the frame; the next round continues from here.
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int r = wait_for(POLLOUT);
      if (r == 0) return SendResult::NoAnswer;
      if (r < 0) return SendResult::Lost;
    } else {
      return SendResult::Lost;
    }
  }
  while (true) {
    std::uint8_t answer = 0;
    ssize_t n = ::recv(fd, &answer, 1, 0);
    if (n == 1) return answer == kAcknowledgement ? SendResult::Acknowledged : SendResult::Lost;
    // The server closed without answering, as it does after an oversized record or when its read
    // limit runs out.
    if (n == 0) return SendResult::Lost;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return SendResult::Lost;
    int r = wait_for(POLLIN);
    if (r == 0) return SendResult::NoAnswer;
    if (r < 0) return SendResult::Lost;
  }
}

}  // namespace tsl
