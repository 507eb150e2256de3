#include "kit/folder_watch.h"

#include <utility>

namespace kit {

FolderWatch::FolderWatch(std::filesystem::path folder, Handlers handlers)
    : handlers_(std::move(handlers)), platform_(forPlatform(std::move(folder), handlers_)) {
  auto watching = watching_.get_future();
  thread_ = std::thread([this] {
    bool announced = false;
    const auto announce = [&] {
      if (!std::exchange(announced, true)) watching_.set_value();
    };
    if (auto err = platform_->run(announce)) handlers_.failed(*err);
    announce();
  });
  // Changes made once the constructor has returned are seen.
  watching.wait();
}

FolderWatch::~FolderWatch() {
  platform_->stop();
  thread_.join();
}

}  // namespace kit
