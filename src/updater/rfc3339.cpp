/*
 * Parses RFC 3339 text into a DateTime and prints it back. A Reader walks the text once from left
 * to right, checking the syntax, and the ranges of date and time are checked after the whole text
 * has been consumed. The local time and its offset are stored as written, without conversion to
 * UTC.
 */
#include "updater/rfc3339.h"

#include <cstdio>
#include <stdexcept>

namespace tsl::updater {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // Takes exactly n digits, so "2024-1-05" fails at the month. Signs and spaces are refused.
  int digits(size_t n, const char* component) {
    int value = 0;
    for (size_t i = 0; i < n; ++i) {
      if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9')
        throw std::invalid_argument(std::string("the ") + component + " component could not be parsed");
      value = value * 10 + (s_[pos_++] - '0');
    }
    return value;
  }

  // Requires the character, whereas take tests for an optional one and leaves the position alone
  // when it differs.
  void expect(char c, const char* what) {
    if (pos_ >= s_.size() || s_[pos_] != c) throw std::invalid_argument(std::string("expected ") + what);
    ++pos_;
  }

  bool take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool done() const { return pos_ == s_.size(); }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1 to 12, as it indexes the table.
int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

void check_range(int value, int lo, int hi, const char* component) {
  if (value < lo || value > hi)
    throw std::invalid_argument(std::string("the ") + component + " component is out of range");
}

}  // namespace

DateTime parse_rfc3339(std::string_view text) {
  Reader r(text);
  DateTime t;
  t.year = r.digits(4, "year");
  r.expect('-', "a '-' after the year");
  t.month = r.digits(2, "month");
  r.expect('-', "a '-' after the month");
  t.day = r.digits(2, "day");
  if (!r.take('T') && !r.take('t')) throw std::invalid_argument("expected 'T' between date and time");
  t.hour = r.digits(2, "hour");
  r.expect(':', "a ':' after the hour");
  t.minute = r.digits(2, "minute");
  r.expect(':', "a ':' after the minute");
  t.second = r.digits(2, "second");
  if (r.take('.')) {
    std::string digits;
    while (r.peek() >= '0' && r.peek() <= '9') digits += static_cast<char>(r.digits(1, "subsecond") + '0');
    if (digits.empty()) throw std::invalid_argument("the subsecond component could not be parsed");
    // Cut before the zeros are stripped, since the cut can expose new ones: "1234567801" becomes
    // "123456780", then "12345678". A fraction of only zeros ends up empty.
    if (digits.size() > 9) digits.resize(9);  // nanosecond precision
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    t.fraction = digits;
  }
  if (r.take('Z') || r.take('z')) {
    t.offset_minutes = 0;
  } else {
    // The sign is kept apart from the hour, so "-00:30" gives -30 although its hour is zero;
    // "+05:30" gives 330.
    int sign = r.take('+') ? 1 : (r.take('-') ? -1 : 0);
    if (sign == 0) throw std::invalid_argument("expected a UTC offset");
    int oh = r.digits(2, "offset hour");
    r.expect(':', "a ':' in the UTC offset");
    int om = r.digits(2, "offset minute");
    check_range(oh, 0, 23, "offset hour");
    check_range(om, 0, 59, "offset minute");
    t.offset_minutes = sign * (oh * 60 + om);
  }
  if (!r.done()) throw std::invalid_argument("unexpected trailing characters");

  // The month must pass before the day check calls days_in_month with it.
  check_range(t.month, 1, 12, "month");
  check_range(t.day, 1, days_in_month(t.year, t.month), "day");
  check_range(t.hour, 0, 23, "hour");
  check_range(t.minute, 0, 59, "minute");
  check_range(t.second, 0, 60, "second");
  if (t.second == 60) {
    // A leap second exists only at 23:59:60 UTC; it is kept as the last
    // representable instant of that minute.
    int utc = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
    // 1439 is the last minute of the UTC day. 15:59:60-08:00 gives 959 + 480 = 1439 and passes.
    // 00:59:60+01:00 gives 59 - 60 = -1, which the added 1440 brings back to 1439.
    if (utc != 23 * 60 + 59) throw std::invalid_argument("the second component is out of range");
    t.second = 59;
    // Replaces any fraction that was given.
    t.fraction = "999999999";
  }
  return t;
}

// A zero offset prints as "Z" even when it was read as "+00:00", so the text may differ from the
// input while the instant is the same.
std::string format_rfc3339(const DateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string out = buf;
  if (!t.fraction.empty()) out += "." + t.fraction;
  if (t.offset_minutes == 0) {
    out += "Z";
  } else {
    // The absolute value comes first because / and % of a negative number give negative parts: -90
    // prints as "-01:30".
    int m = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
    out += buf;
  }
  return out;
}

}  // namespace tsl::updater
