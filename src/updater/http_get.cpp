/*
 * Runs one blocking HTTP GET through libcurl and streams the body to the caller's handlers.
 * http_get sets the options and starts the transfer, during which curl calls on_header, on_write
 * and on_progress with one shared Transfer. These report the final status before the first block,
 * count the bytes and note why a transfer was stopped. Once curl returns, http_get reads those
 * notes in a fixed order to choose between rethrowing, returning the status and throwing a
 * TransportError. http_get_all gathers the blocks in memory.
 */
#include "updater/http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace tsl::updater {

namespace {

// Null for a code not listed here, which makes Transfer::status fall back on the server's own
// phrase.
const char* canonical_reason(long code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return nullptr;
  }
}

// curl's global setup must come before other use of the library; call_once keeps it to one run
// even when first requests start on several threads.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one request, on http_get's stack and passed to curl as a plain pointer. The curl
// handle and the handlers are borrowed. Exceptions must not pass through curl's C code, so the
// callbacks keep them in `error`, make curl stop, and http_get rethrows them.
struct Transfer {
  CURL* curl = nullptr;
  const HttpHandlers* handlers = nullptr;
  std::string server_reason;  // of the last status line seen
  std::string location;       // of the last answer that had one
  bool redirects = false;     // the answer being read names another place
  bool responded = false;
  bool abandoned = false;
  std::optional<std::uint64_t> max_body;
  std::uint64_t received = 0;
  bool too_large = false;
  std::optional<RateFloor> min_rate;
  // Starts when the Transfer is made, so connecting and waiting for the answer count toward the
  // first window.
  std::chrono::steady_clock::time_point window_start = std::chrono::steady_clock::now();
  std::uint64_t window_received = 0;  // `received` when the window began
  bool too_slow = false;
  std::exception_ptr error;

  HttpStatus status() const {
    HttpStatus s;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &s.code);
    const char* canonical = canonical_reason(s.code);
    s.reason = canonical ? canonical : server_reason;
    return s;
  }

  // False when the transfer must stop.
  bool respond() {
    // Set before the handler runs, so on_response is called at most once even if it throws.
    responded = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> content_length;
    // curl gives -1 when no length was announced. That becomes an empty optional, distinct from an
    // announced length of 0.
    if (length >= 0) content_length = static_cast<std::uint64_t>(length);
    if (handlers->on_response && !handlers->on_response(status(), content_length)) abandoned = true;
    return !abandoned;
  }
};

// curl hands over one whole header line at a time, without a closing NUL, for each answer in a
// chain of redirects. Returning anything but `n` makes curl stop the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found\r\n": keep the phrase after the code.
    size_t sp1 = line.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // A status line without a phrase, as in HTTP/2, leaves this empty.
    std::string_view reason = sp2 == std::string_view::npos ? std::string_view() : line.substr(sp2 + 1);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
    t->server_reason = std::string(reason);
    // A new answer begins here, so a Location from the one before must not mark it as a redirect.
    t->redirects = false;
  } else if (line == "\r\n" || line == "\n") {
    // The end of an answer's head. Unless curl goes on to another answer (an
    // interim one, a redirect it follows), its status and length are known
    // now: the caller hears of it before the first block, however long that
    // takes to come. A redirect that is not followed after all is told with
    // its first block or at the end, as an answer without a body.
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    bool interim = code >= 100 && code <= 199;
    // A 302 with a Location is held back, since curl is expected to go on to the next answer. A
    // 302 without one, or a 304, is final and is reported at once.
    bool followed = code >= 300 && code <= 399 && code != 304 && t->redirects;
    if (!interim && !followed && !t->responded) {
      try {
        if (!t->respond()) return 0;
      } catch (...) {
        t->error = std::current_exception();
        return 0;
      }
    }
  } else if (line.size() > 9 && curl_strnequal(line.data(), "location:", 9)) {
    // Drops the nine characters of "location:" and trims the rest. If nothing is left, the answer
    // does not count as a redirect.
    std::string_view value = line.substr(9);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    t->location = std::string(value);
    t->redirects = !value.empty();
  }
  return n;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  try {
    // Normally the head was already reported by on_header; this catches an answer held back there
    // as a redirect whose body arrives after all.
    if (!t->responded && !t->respond()) return 0;
    t->received += n;
    // The new block is counted before the test, so the block that crosses the limit is not handed
    // on. With a limit of 100 and 90 received, 20 more make 110 and stop the transfer; exactly 100
    // is accepted.
    if (t->max_body && t->received > *t->max_body) {
      t->too_large = true;
      return 0;
    }
    if (t->handlers->on_block) t->handlers->on_block(reinterpret_cast<const std::uint8_t*>(data), n);
    return n;
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
}

// Called by curl about once a second, bytes or not.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->min_rate) return 0;
  auto now = std::chrono::steady_clock::now();
  if (now - t->window_start < t->min_rate->window) return 0;
  auto seconds = static_cast<std::uint64_t>(t->min_rate->window.count());
  // At 1000 bytes a second over 60 seconds, a window must bring at least 60000 body bytes. Windows
  // follow one another rather than slide, so a fast start cannot make up for a later window that
  // is too slow.
  if (t->received - t->window_received < t->min_rate->bytes_per_second * seconds) {
    t->too_slow = true;
    // Any value but 0 makes curl abort; `too_slow` tells http_get the reason.
    return 1;
  }
  t->window_start = now;
  t->window_received = t->received;
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpStatus http_get(const HttpRequest& request, const HttpHandlers& handlers) {
  global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw TransportError("could not start an HTTP request");
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // Gives the head of the list, or null on failure with the old list untouched, which
    // `header_list` then still frees.
    curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
    if (!next) throw TransportError("could not start an HTTP request");
    // `next` is usually the same head as before, so reset alone would free the list it is about to
    // keep. Ownership is let go first.
    header_list.release();
    header_list.reset(next);
  }

  Transfer t;
  t.curl = c;
  t.handlers = &handlers;
  t.max_body = request.max_body_bytes;
  t.min_rate = request.min_rate;
  // Starts empty, so a first byte of 0 later means that curl left no message of its own.
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Keeps curl from using signals for its timeouts, which does not work well in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Addresses come from the network: never let them reach local files or
  // other protocols, and never let a redirect drop the encryption.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // The first address may be plain http, but a redirect must lead to https, even when it starts
  // from http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes curl check that the certificate is for the host being asked.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (request.timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (request.connect_timeout)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
  if (request.stall_timeout) {
    // Under one byte a second for that long: nothing is arriving any more.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A time of 0 would turn the check off in curl, so a shorter limit is raised to one second.
    long seconds = static_cast<long>(std::max<std::chrono::seconds::rep>(1, request.stall_timeout->count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  // An announced length over the limit is refused before any body is read;
  // a body without one is counted as it arrives (on_write).
  if (request.max_body_bytes)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_body_bytes));
  if (request.min_rate) {
    // Progress calls are off by default; without this on_progress would not run and the rate floor
    // would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  }
  if (request.proxy) curl_easy_setopt(c, CURLOPT_PROXY, request.proxy->c_str());
  curl_blob ca{};
  if (!request.extra_ca_pem.empty()) {
    ca.data = const_cast<char*>(request.extra_ca_pem.data());
    ca.len = request.extra_ca_pem.size();
    // curl takes its own copy, so the blob's pointer needs to be valid only during the call below.
    ca.flags = CURL_BLOB_COPY;
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
  }

  CURLcode rc = curl_easy_perform(c);
  // A callback that stops the transfer also makes curl return an error, so these two cases come
  // before `rc`. Otherwise the caller's own exception, or its wish to stop, would turn into a
  // TransportError.
  if (t.error) std::rethrow_exception(t.error);
  if (t.abandoned) return t.status();
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // The 3xx code shows that a redirect was refused for its protocol, not the first address.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && code >= 300 && code <= 399)
      detail = "refused the redirect to " + t.location + ": only https addresses are followed";
    // Either the count in on_write or the announced length passed the limit. Both happen only when
    // a limit was set, so the optional holds a value. This and the next test replace curl's
    // general message with the actual cause.
    if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
      detail = "the answer is larger than " + std::to_string(*request.max_body_bytes) + " bytes";
    if (t.too_slow)
      detail = "the answer is too slow: less than " + std::to_string(request.min_rate->bytes_per_second) +
               " bytes a second over " + std::to_string(request.min_rate->window.count()) + " seconds";
    throw TransportError("error sending request for url (" + request.url + "): " + detail);
  }
  // Also reached by a redirect without a body that was held back in on_header. The handler's
  // answer is not used, as nothing is left to stop.
  if (!t.responded) t.respond();  // an empty body
  return t.status();
}

HttpResponse http_get_all(const HttpRequest& request) {
  HttpResponse response;
  HttpHandlers handlers;
  // Blocks are appended whatever the status, so the body of a 404 is kept too. Only
  // `max_body_bytes` bounds the memory used.
  handlers.on_block = [&](const std::uint8_t* data, size_t size) { response.body.insert(response.body.end(), data, data + size); };
  response.status = http_get(request, handlers);
  return response;
}

}  // namespace tsl::updater
