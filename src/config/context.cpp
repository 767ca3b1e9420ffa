#include "config/context.h"

namespace tsl {

AppContext generate_context() { return AppContext{}; }

}  // namespace tsl
