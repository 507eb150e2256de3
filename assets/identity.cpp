#include "assets/identity.h"

#include "kit/metadata.h"

namespace dnslens {

void registerIdentity() {
  kit::setMetadata({
      .id = appId,
      .name = "corvane-dnslens",
      .version = "1.0.0",
      .build = 1,
      .icon = {"Icon-512.png", {}},
      .release = true,
  });
}

}  // namespace dnslens
