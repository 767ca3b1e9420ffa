/*
 * Stamps milestones with wall-clock time, which can be compared across processes.
 */
#include "platform/milestones.h"

#include <glib.h>

namespace tsl {

void log_milestone(const char* what) {
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "%s at %" G_GINT64_FORMAT " us", what, g_get_real_time());
}

}  // namespace tsl
