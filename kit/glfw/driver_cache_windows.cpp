#include <cstdlib>

#include "kit/glfw/driver_cache.h"

namespace kit {

void keepDriverCachesOffDisk() {
  if (!std::getenv("MESA_SHADER_CACHE_DISABLE")) _putenv_s("MESA_SHADER_CACHE_DISABLE", "true");
}

}  // namespace kit
