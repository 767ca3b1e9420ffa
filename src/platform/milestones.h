// Start-up milestones for the benchmarks: debug messages in the "tessolane"
// log domain, quiet unless G_MESSAGES_DEBUG names it.
#pragma once

namespace tsl {

inline constexpr const char* kLogDomain = "tessolane";

// Logs "<what> at <wall clock in microseconds> us".
void log_milestone(const char* what);

}  // namespace tsl
