// HTTPS GET with libcurl: certificates checked against the system's trust
// store, bodies handed over block by block as they arrive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"

namespace tsl::updater {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The least a transfer must deliver: `bytes_per_second` on average over
// every `window`, counted from the start.
struct RateFloor {
  std::uint64_t bytes_per_second = 0;
  std::chrono::seconds window{60};
};

struct HttpRequest {
  std::string url;
  Headers headers;
  // Limits; each one passed fails the request with a TransportError, as a
  // lost connection does.
  std::optional<std::chrono::milliseconds> timeout;          // the whole request
  std::optional<std::chrono::milliseconds> connect_timeout;  // connection and TLS handshake
  std::optional<std::chrono::seconds> stall_timeout;         // no bytes arriving for this long
  std::optional<std::uint64_t> max_body_bytes;                // answer bodies larger than this
  std::optional<RateFloor> min_rate;                          // a body arriving slower than this
  std::optional<std::string> proxy;
  std::string extra_ca_pem;  // authorities trusted besides the system store
};

struct HttpStatus {
  long code = 0;
  std::string reason;  // canonical reason phrase, or the server's
  bool success() const { return code >= 200 && code <= 299; }
  std::string text() const { return reason.empty() ? std::to_string(code) : std::to_string(code) + " " + reason; }
};

struct HttpHandlers {
  // Once, when the final answer's status and length are known (before its
  // first block). Returning false abandons the transfer.
  std::function<bool(const HttpStatus&, std::optional<std::uint64_t> content_length)> on_response;
  std::function<void(const std::uint8_t* data, size_t size)> on_block;
};

// A failure below HTTP: connection, TLS, a truncated body and the like.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the final status; throws TransportError. A transfer abandoned by
// on_response returns normally.
HttpStatus http_get(const HttpRequest& request, const HttpHandlers& handlers);

// Convenience: the whole body in memory.
struct HttpResponse {
  HttpStatus status;
  Bytes body;
};
HttpResponse http_get_all(const HttpRequest& request);

}  // namespace tsl::updater
