/*
 * Decides the content type of a served file. asset_content_type first asks sniff_content_type,
 * which compares the leading bytes with known signatures and then with HTML markers, and falls
 * back on content_type_by_name when nothing matches. Paths ending in ".svg" skip the check of the
 * bytes.
 */
#include "assets/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tsl {

namespace {

// Checks the length first, so a short file is a mismatch and is not read past its end: a magic of
// 4 bytes at offset 8 needs 12 bytes.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::string_view magic) {
  if (bytes.size() < offset + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), bytes.begin() + offset,
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool is_html_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Markers that open an HTML document, each followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::string_view, 17> kMarkers = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",  "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",      "<BODY",   "<BR", "<P",   "<!--"};
  // Leading white space is skipped, so a document that starts with blank lines still counts as
  // HTML.
  std::size_t start = 0;
  while (start < bytes.size() && is_html_space(bytes[start])) ++start;
  auto rest = bytes.subspan(start);
  for (std::string_view marker : kMarkers) {
    if (rest.size() <= marker.size()) continue;
    bool same = std::equal(marker.begin(), marker.end(), rest.begin(), [](char m, std::uint8_t b) {
      return std::toupper(static_cast<unsigned char>(b)) == static_cast<unsigned char>(m);
    });
    if (!same) continue;
    // The next byte settles shared prefixes: "<body>" matches "<B" but goes on with "o", so the
    // loop continues until "<BODY" is found with ">" after it.
    std::uint8_t next = rest[marker.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  // The magic strings are sv literals, which take their length from the literal, so signatures
  // with zero bytes in them are not cut short.
  struct Signature {
    std::size_t offset;
    std::string_view magic;
    const char* type;
  };
  // Only signatures of four bytes or more: a short one would claim text files.
  static const Signature kSignatures[] = {
      {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
      {0, "\xff\xd8\xff"sv, "image/jpeg"},
      {0, "GIF87a"sv, "image/gif"},
      {0, "GIF89a"sv, "image/gif"},
      {0, "II*\0"sv, "image/tiff"},
      {0, "MM\0*"sv, "image/tiff"},
      {0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
      {0, "\0\1\0\0\0"sv, "application/font-sfnt"},
      {0, "OTTO"sv, "application/font-sfnt"},
      {0, "wOFF"sv, "font/woff"},
      {0, "wOF2"sv, "font/woff2"},
      {0, "%PDF-"sv, "application/pdf"},
      {0, "PK\3\4"sv, "application/zip"},
      {0, "\x1f\x8b\x08"sv, "application/gzip"},
      {0, "\0asm"sv, "application/wasm"},
      {4, "ftypavif"sv, "image/avif"},
      {4, "ftyp"sv, "video/mp4"},
  };
  // WebP needs two checks because the four bytes between them, 4 to 7, hold a length that differs
  // from file to file.
  if (starts_with_bytes(bytes, 0, "RIFF") && starts_with_bytes(bytes, 8, "WEBP"))
    return "image/webp";
  // The first match wins, so a longer signature must stand before its own prefix: "ftypavif" comes
  // before "ftyp", or AVIF images would be typed as video/mp4.
  for (const auto& sig : kSignatures)
    if (starts_with_bytes(bytes, sig.offset, sig.magic)) return sig.type;
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string content_type_by_name(std::string_view path) {
  static const std::pair<std::string_view, const char*> kTypes[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  // Extensions are compared as written, so "CSS" is unknown. Without a dot the whole path is
  // compared, and "a.b/c" gives "b/c", which matches nothing.
  auto dot = path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  return "text/html";
}

std::string asset_content_type(std::span<const std::uint8_t> bytes,
                               std::string_view requested_path) {
  // SVG files open with an XML declaration; their name is what types them.
  if (!requested_path.ends_with(".svg")) {
    auto sniffed = sniff_content_type(bytes);
    if (sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return content_type_by_name(requested_path);
}

}  // namespace tsl
