#include "app/host_main.h"

namespace tsl {

int process_entry(int, char**) { return 0; }

}  // namespace tsl
