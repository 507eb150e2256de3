#include <cstdlib>

#include "kit/glfw/driver_defaults.h"

namespace kit {

void setDriverDefaults() {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("GALLIVM_PERF", "nopt", 0);
}

}  // namespace kit
