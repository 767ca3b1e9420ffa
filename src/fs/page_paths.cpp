/*
 * Turns path text from the page into a file path or a reason for refusing it. Text starting with
 * "file:" in any letter case is taken apart as a URL and percent-decoded; other text is used
 * literally, so "%20" stays three characters. Callers must look at `refusal` before using `path`,
 * which is empty when refused.
 */
#include "fs/page_paths.h"

#include <cctype>

#include "url/percent_encode.h"

namespace tsl {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

PagePath refused(PathRefusal why) { return PagePath{{}, why}; }

PagePath from_file_url(std::string_view rest) {
  // A query or fragment is cut before decoding, so an encoded "%3F" or "%23" stays part of the
  // file name.
  if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  std::string_view encoded = rest;
  if (rest.starts_with("//")) {
    std::string_view after = rest.substr(2);
    std::size_t slash = after.find('/');
    std::string_view host = after.substr(0, slash);
    if (!host.empty() && !iequals(host, "localhost")) return refused(PathRefusal::NotAFilePath);
    // "//localhost/tmp/a%20b" leaves "/tmp/a%20b"; a host with no slash after it means the root.
    encoded = slash == std::string_view::npos ? std::string_view("/") : after.substr(slash);
  }
  std::string decoded = percent_decode(encoded);
  if (decoded.empty() || decoded[0] != '/') decoded.insert(decoded.begin(), '/');
  if (decoded.find('\0') != std::string::npos) return refused(PathRefusal::NotAFilePath);
  // Tested on the decoded text, or "%2e%2e" would get past.
  if (has_parent_component(decoded)) return refused(PathRefusal::Traversal);
  return PagePath{decoded, std::nullopt};
}

}  // namespace

bool has_parent_component(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    // Only a whole component counts: "a/../b" matches, "a..b" and "..." do not.
    if (text.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

PagePath parse_page_path(std::string_view text) {
  if (text.size() >= 5 && iequals(text.substr(0, 5), "file:")) return from_file_url(text.substr(5));
  if (text.find('\0') != std::string_view::npos) return refused(PathRefusal::NulCharacter);
  if (has_parent_component(text)) return refused(PathRefusal::Traversal);
  return PagePath{std::filesystem::path(std::string(text)), std::nullopt};
}

}  // namespace tsl
