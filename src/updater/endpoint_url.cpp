/*
 * Turns an endpoint template into an address by putting the version, target and architecture in
 * place of its markers, and supplies the default names for this machine. Addresses are checked and
 * normalised by curl's own URL parser; its handle is freed on each path, and its errors become
 * std::invalid_argument.
 */
#include "updater/endpoint_url.h"

#include "os/os_info.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace tsl::updater {

namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a value that itself contains `from` is not
  // replaced again and the loop ends.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

UrlHandle parse_handle(const std::string& text) {
  UrlHandle h(curl_url());
  if (!h) throw std::invalid_argument("out of memory");
  // With no flags curl does not guess a scheme, so "example.com/x" is an error.
  if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
    throw std::invalid_argument(std::string(curl_url_strerror(rc)) + ": " + text);
  return h;
}

std::string get_part(CURLU* h, CURLUPart part) {
  char* out = nullptr;
  if (CURLUcode rc = curl_url_get(h, part, &out, 0); rc != CURLUE_OK)
    throw std::invalid_argument(curl_url_strerror(rc));
  // The text is curl's allocation: it is copied, then given back with curl_free.
  std::string s = out;
  curl_free(out);
  return s;
}

}  // namespace

std::string_view arch_name() {
  // Worked out once; being static, it keeps the returned view valid.
  static const std::string arch = machine_arch();
  return arch;
}

std::string resolve_target(const std::optional<std::string>& page_target) {
  return page_target ? *page_target : std::string(kOsName);
}

std::string platform_key(const std::optional<std::string>& page_target) {
  return page_target ? *page_target : std::string(kOsName) + "-" + std::string(arch_name());
}

std::string percent_encode_version(std::string_view version) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : version) {
    // "1.2+3" becomes "1.2%2B3": '+' is 0x2B, whose halves 2 and 11 pick '2' and 'B'. A '%' passes
    // through unchanged.
    if (c < 0x20 || c >= 0x7F || c == '+') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string fill_endpoint(std::string_view endpoint, std::string_view current_version, std::string_view target,
                          std::string_view arch) {
  std::string url(endpoint);
  std::string version = percent_encode_version(current_version);
  // The braces may already be percent-encoded by an earlier URL parse.
  for (const char* open : {"{{", "%7B%7B"}) {
    const char* close = open[0] == '{' ? "}}" : "%7D%7D";
    // Only the version was escaped; target and arch go in as given.
    replace_all(url, std::string(open) + "current_version" + close, version);
    replace_all(url, std::string(open) + "target" + close, target);
    replace_all(url, std::string(open) + "arch" + close, arch);
  }
  return url;
}

std::string parse_url(const std::string& text) {
  auto h = parse_handle(text);
  return get_part(h.get(), CURLUPART_URL);
}

std::string url_scheme(const std::string& text) {
  auto h = parse_handle(text);
  return get_part(h.get(), CURLUPART_SCHEME);
}

}  // namespace tsl::updater
