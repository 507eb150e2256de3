#include "assets/identity.h"

#include "kit/core/metadata.h"

extern "C" {
extern const unsigned char dnslens_icon_512[], dnslens_icon_512_end[];
}

namespace dnslens {

void registerIdentity() {
  kit::setMetadata({
      .id = appId,
      .name = "corvane-dnslens",
      .version = DNSLENS_VERSION,
      .build = DNSLENS_BUILD_NUMBER,
      .icon = {"Icon-512.png", {dnslens_icon_512, dnslens_icon_512_end}},
      .release = true,
      .custom = {},
      .optIns = std::nullopt,  // no opt-in taken
  });
}

}  // namespace dnslens
