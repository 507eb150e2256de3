#include "kit/core/folder_watch.h"

#include <utility>

namespace kit {

void FolderWatch::start(const WatchLoop& loop) {
  auto watching = watching_.get_future();
  thread_ = std::thread([this, loop] {
    bool announced = false;
    const auto announce = [&] {
      if (!std::exchange(announced, true)) watching_.set_value();
    };
    if (auto err = loop(announce)) handlers_.failed(*err);
    announce();
  });
  // Changes made once the constructor has returned are seen.
  watching.wait();
}

}  // namespace kit
