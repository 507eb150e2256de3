#include <cstdlib>

#include "kit/graphics_env.h"

namespace kit {

void keepDriverCachesOffDisk() {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

}  // namespace kit
