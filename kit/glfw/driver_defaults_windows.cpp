#include <cstdlib>

#include "kit/glfw/driver_defaults.h"

namespace kit {
namespace {

void setUnlessSet(const char* name, const char* value) {
  if (!std::getenv(name)) _putenv_s(name, value);
}

}  // namespace

void setDriverDefaults() {
  setUnlessSet("MESA_SHADER_CACHE_DISABLE", "true");
  setUnlessSet("GALLIVM_PERF", "nopt");
}

}  // namespace kit
