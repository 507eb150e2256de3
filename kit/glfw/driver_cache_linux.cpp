#include <cstdlib>

#include "kit/glfw/driver_cache.h"

namespace kit {

void keepDriverCachesOffDisk() {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

}  // namespace kit
