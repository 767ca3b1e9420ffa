// RFC 3339 date-times, as release descriptions carry them.
#pragma once

#include <string>
#include <string_view>

namespace tsl::updater {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::string fraction;      // digits after the decimal point, trailing zeros dropped
  int offset_minutes = 0;    // east of UTC
};

// Throws std::invalid_argument with the reason.
DateTime parse_rfc3339(std::string_view text);
std::string format_rfc3339(const DateTime& t);

}  // namespace tsl::updater
