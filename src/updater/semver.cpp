/*
 * Parses, prints and orders semantic versions. Parsing peels the text from the right: build
 * metadata, then pre-release identifiers, then the three numbers. The views made by split point
 * into the caller's text and are copied into the SemVer before the parser returns. Ordering relies
 * on the leading-zero rule that parsing enforces.
 */
#include "updater/semver.h"

#include <algorithm>
#include <stdexcept>

namespace tsl::updater {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Fixed ASCII ranges keep the answer independent of the locale. An empty identifier fails.
bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::uint64_t parse_number(std::string_view s, const char* what) {
  if (!is_digits(s)) throw std::invalid_argument(std::string("the ") + what + " version is not a number");
  if (s.size() > 1 && s[0] == '0')
    throw std::invalid_argument(std::string("the ") + what + " version has a leading zero");
  std::uint64_t n = 0;
  for (char c : s) {
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n never wraps. With n = 1844674407370955161, a last digit of 5
    // gives exactly UINT64_MAX and passes, while 6 is refused.
    if (n > (UINT64_MAX - d) / 10) throw std::invalid_argument(std::string("the ") + what + " version is too large");
    n = n * 10 + d;
  }
  return n;
}

// Returns at least one part and keeps empty ones: "1..2" gives "1", "" and "2", so the callers'
// checks can refuse them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Numeric identifiers sort numerically and below alphanumeric ones.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // Without leading zeros the longer number is the larger, and equal lengths compare digit by
    // digit. "9" thus sorts below "10", and identifiers too long for an integer still work.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a <=> b;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

SemVer parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build part goes first because it may contain '-': in "1.0.0+a-b" that dash starts no
  // pre-release. A bare trailing '+' leaves one empty identifier, which is refused.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    std::string_view build = core.substr(plus + 1);
    for (auto id : split(build, '.'))
      if (!is_identifier(id)) throw std::invalid_argument("invalid build metadata");
    v.build = std::string(build);
    core = core.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to identifiers. "1.2.3-rc-1.2" gives the core
  // "1.2.3" and the identifiers "rc-1" and "2".
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!is_identifier(id)) throw std::invalid_argument("invalid pre-release identifier");
      if (is_digits(id) && id.size() > 1 && id[0] == '0')
        throw std::invalid_argument("a numeric pre-release identifier has a leading zero");
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto numbers = split(core, '.');
  if (numbers.size() != 3) throw std::invalid_argument("expected major.minor.patch");
  v.major = parse_number(numbers[0], "major");
  v.minor = parse_number(numbers[1], "minor");
  v.patch = parse_number(numbers[2], "patch");
  return v;
}

std::string to_string(const SemVer& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (size_t i = 0; i < v.pre.size(); ++i) s += (i == 0 ? "-" : ".") + v.pre[i];
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

// Equal means equal precedence, not equal text: 1.0.0+a and 1.0.0+b compare equal.
std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() && b.pre.empty()) return std::strong_ordering::equal;
  if (a.pre.empty()) return std::strong_ordering::greater;
  if (b.pre.empty()) return std::strong_ordering::less;
  size_t n = std::min(a.pre.size(), b.pre.size());
  for (size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // With all shared identifiers equal, the longer list ranks higher: 1.0.0-alpha < 1.0.0-alpha.1.
  return a.pre.size() <=> b.pre.size();
}

}  // namespace tsl::updater
