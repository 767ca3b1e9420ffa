/*
 * Parses the host part of a URL and returns its normalised text, or nothing when the host is
 * invalid. parse_host chooses the path: brackets lead to IPv6, non-special schemes to the opaque
 * rules, and the rest is percent-decoded and run through domain_to_ascii. A domain whose last
 * label looks numeric must then parse as IPv4. Non-ASCII domains are mapped, normalised and
 * Punycode-encoded label by label, and labels already in that form are checked by going through
 * the same conversion again.
 */
#include "url/host.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <vector>

#include "url/percent_encode.h"
#include "url/punycode.h"

namespace tsl {

namespace {

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Adds the remaining control characters, the percent sign and DEL; opaque hosts may hold a percent
// sign, domains may not.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Returns at least one part, even for empty input, so callers may use back() unchecked.
// Neighbouring or trailing separators give empty parts.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// The IPv4 number parser; values above 2^32 are capped, which is enough to
// reject them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  // The prefix chooses the base: 0x10 is 16, 010 is 8, and a single 0 stays decimal. A bare 0x has
  // no digits left and counts as 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    if (d >= radix) return std::nullopt;
    value = value * radix + d;
    // Keeps the next multiplication by at most 16 far from overflowing 64 bits, while 2^33 still
    // exceeds the largest limit parse_ipv4 applies, 2^32.
    if (value > (1ull << 33)) value = 1ull << 33;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  auto parts = split(input, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Catches labels such as 09, which fail as octal numbers. They must still count as numeric, so
  // that the host is refused as a bad IPv4 address and not accepted as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  auto parts = split(input, '.');
  // One trailing dot is tolerated; a second leaves an empty part, which fails as a number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills all the bytes the earlier ones leave. In 127.1 there are two numbers, so
  // the last must be below 2^24, and the address is 127 * 2^24 + 1, written 127.0.0.1.
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Takes the text between the brackets. Pieces are stored from the left as they are read; compress
// remembers the index just after the zero piece that stands for "::", or is -1 without one, so the
// later pieces can be moved to the end afterwards.
std::optional<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    // A colon here is the second in a row, since the one after a piece was already consumed below.
    // Only one "::" is allowed, as two would leave the number of zeros open.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && hex_digit(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal were the start of an embedded IPv4 address, so go back
      // and read them as decimal. The address takes two pieces, hence the limit of 6.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) < '0' || at(p) > '9') return std::nullopt;
        while (at(p) >= '0' && at(p) <= '9') {
          int number = at(p) - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end has no piece after it, so "1:" is refused.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Swaps the pieces after "::" to the end, last one first. For ::1, compress is 1 and piece is
    // 2, so one swap moves the value from index 1 to index 7 and leaves zeros before it.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // Serialise, compressing the first longest run of two or more zeros.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // Past the first piece, the preceding one has already written a colon, so one more completes
      // the "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    g_snprintf(buf, sizeof buf, "%x", address[i]);
    out += buf;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Existing percent escapes pass through unchanged, and empty input gives an empty host rather than
// a failure.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input)
    if (is_forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
  return percent_encode(input, EncodeSet::C0Control);
}

// The GLib calls do no validation, so the input must be valid UTF-8; parse_host checks this before
// converting a domain.
std::u32string to_code_points(std::string_view utf8) {
  std::u32string out;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    out += static_cast<char32_t>(g_utf8_get_char(p));
    p = g_utf8_next_char(p);
  }
  return out;
}

std::string to_utf8(std::u32string_view points) {
  std::string out;
  for (char32_t c : points) {
    // g_unichar_to_utf8 writes up to six bytes and no terminator, so the returned count sets the
    // length.
    char buf[6];
    int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string normalize(const std::string& text, GNormalizeMode mode) {
  gchar* n = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), mode);
  // GLib returns null for invalid UTF-8. The empty text used instead makes domain_to_ascii fail at
  // its end.
  std::string out = n ? n : "";
  g_free(n);
  return out;
}

// One pass of the UTS 46 mapping, approximated by case folding: the
// deviation characters stay (non-transitional processing), default
// ignorables go, full stops of other scripts become ".".
std::optional<std::string> map_code_points(std::string_view text) {
  std::string out;
  for (char32_t c : to_code_points(text)) {
    if (c == 0x200C || c == 0x200D) return std::nullopt;  // joiners need context rules we do not keep
    if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) {
      out += '.';
    } else if (c == 0x00AD || c == 0x034F || (c >= 0x180B && c <= 0x180D) || (c >= 0xFE00 && c <= 0xFE0F) ||
               c == 0xFEFF) {
      continue;
    } else if (c == 0x00DF || c == 0x03C2 || c < 0x80) {
      // Kept away from case folding, which would turn U+00DF into "ss" and U+03C2 into U+03C3 and
      // so name a different domain.
      out += c < 0x80 ? std::string(1, g_ascii_tolower(static_cast<char>(c))) : to_utf8(std::u32string(1, c));
    } else {
      std::string one = to_utf8(std::u32string(1, c));
      gchar* folded = g_utf8_casefold(one.data(), static_cast<gssize>(one.size()));
      out += folded;
      g_free(folded);
    }
  }
  return out;
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A label that already carries the ACE prefix must decode, and a decoding
// with non-ASCII text must map back to the same label.
bool valid_ace_label(std::string_view label) {
  // The caller has already matched the four-character prefix that is cut off here.
  auto decoded = punycode_decode(label.substr(4));
  if (!decoded || decoded->empty()) return false;
  std::string text = to_utf8(*decoded);
  if (is_ascii(text)) return true;
  // Text that the mapping would alter, such as one holding capitals, encodes to something else and
  // is refused.
  auto again = domain_to_ascii(text);
  return again && *again == label;
}

std::optional<std::string> label_to_ascii(std::string_view label) {
  bool ace = label.size() >= 4 && label.substr(0, 4) == "xn--";
  // The prefix promises an encoded label, so non-ASCII text after it is a contradiction. Empty
  // labels, by contrast, pass through below.
  if (ace && !is_ascii(label)) return std::nullopt;
  if (is_ascii(label)) {
    if (label.size() >= 4 && label.substr(0, 4) == "xn--" && !valid_ace_label(label)) return std::nullopt;
    return std::string(label);
  }
  auto encoded = punycode_encode(to_code_points(label));
  if (!encoded) return std::nullopt;
  return "xn--" + *encoded;
}

}  // namespace

// Non-ASCII input must be valid UTF-8. One that consists only of ignorable characters maps to
// nothing and fails like an empty one.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string mapped;
  if (is_ascii(domain)) {
    mapped.assign(domain);
    for (char& c : mapped) c = g_ascii_tolower(c);
  } else {
    auto first = map_code_points(domain);
    if (!first) return std::nullopt;
    // Compatibility normalisation can bring back characters that need mapping: U+2122 passes the
    // first round, becomes "TM", and is lower-cased by the second.
    auto second = map_code_points(normalize(*first, G_NORMALIZE_NFKC));
    if (!second) return std::nullopt;
    mapped = normalize(*second, G_NORMALIZE_NFC);
  }
  std::string out;
  bool first_label = true;
  for (auto label : split(mapped, '.')) {
    auto ascii = label_to_ascii(label);
    if (!ascii) return std::nullopt;
    if (!first_label) out += '.';
    out += *ascii;
    first_label = false;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (not_special) return parse_opaque_host(input);
  // Decoding comes before the character checks, so a slash written as %2F is refused like a plain
  // one.
  std::string domain = percent_decode(input);
  // Invalid UTF-8 would decode to U+FFFD, which no domain may hold.
  if (!is_valid_utf8(domain)) return std::nullopt;
  // The mapping leaves ASCII as it is (but for case), so a forbidden ASCII
  // character fails here as it would after it.
  for (char c : domain)
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) return std::nullopt;
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // Checked again because normalisation can create forbidden characters: U+2100 turns into "a/c".
  for (char c : *ascii)
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace tsl
