/*
 * Matches labels as whole strings and paths component by component, leaving the wildcards within a
 * component to `fnmatch`. `path_matches` splits both sides and passes them to a recursive matcher
 * that handles `**`.
 */
#include "permissions/glob.h"

#include <fnmatch.h>

#include <vector>

namespace tsl {

namespace {

// Splits at slashes and drops empty parts, so `/a//b/` gives `a` and `b`. The leading slash is
// lost here, which is why `path_matches` compares absoluteness first.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool match_from(const std::vector<std::string>& pattern, std::size_t p,
                const std::vector<std::string>& path, std::size_t i) {
  while (p < pattern.size()) {
    if (pattern[p] == "**") {
      // Collapse runs of `**`, then try every split point.
      while (p + 1 < pattern.size() && pattern[p + 1] == "**") ++p;
      for (std::size_t k = i; k <= path.size(); ++k)
        if (match_from(pattern, p + 1, path, k)) return true;
      return false;
    }
    if (i >= path.size()) return false;
    if (fnmatch(pattern[p].c_str(), path[i].c_str(), 0) != 0) return false;
    ++p;
    ++i;
  }
  // Components left over in the path mean no match.
  return i == path.size();
}

}  // namespace

bool label_matches(const std::string& pattern, const std::string& label) {
  return fnmatch(pattern.c_str(), label.c_str(), 0) == 0;
}

bool path_matches(const std::string& pattern, const std::string& path) {
  // An absolute pattern never matches a relative path, nor the reverse.
  bool pattern_absolute = !pattern.empty() && pattern.front() == '/';
  bool path_absolute = !path.empty() && path.front() == '/';
  if (pattern_absolute != path_absolute) return false;
  return match_from(components(pattern), 0, components(path), 0);
}

std::string escape_glob(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // `a[1]` becomes `a\[1\]`.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace tsl
