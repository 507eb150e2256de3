#include "kit/core/metadata.h"

namespace kit {
namespace {
AppMetadata& registered() {
  static AppMetadata instance;
  return instance;
}
}  // namespace

void setMetadata(AppMetadata metadata) {
  registered() = std::move(metadata);
}

const AppMetadata& metadata() {
  return registered();
}

}  // namespace kit
