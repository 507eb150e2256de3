#include "kit/core/folder_watch.h"

#include <algorithm>
#include <utility>

#include "kit/core/native_watch.h"

namespace kit {

FolderWatch::FolderWatch(std::filesystem::path folder, Handlers handlers)
    : folder_(std::move(folder)),
      handlers_(std::move(handlers)),
      source_(std::make_unique<native::FolderEventSource>()) {
  auto watching = watching_.get_future();
  thread_ = std::thread([this] {
    if (auto err = watchUntilStopped()) handlers_.failed(*err);
    announce();
  });
  // Changes made once the constructor has returned are seen.
  watching.wait();
}

FolderWatch::~FolderWatch() {
  source_->stop();
  thread_.join();
}

void FolderWatch::announce() {
  if (!std::exchange(announced_, true)) watching_.set_value();
}

bool FolderWatch::counts(const native::FolderEvents& events) const {
  return events.unlisted ||
         std::any_of(events.names.begin(), events.names.end(),
                     [this](const auto& name) { return !handlers_.ignores(name); });
}

std::variant<bool, std::string> FolderWatch::watchWhileThere() {
  for (;;) {
    auto waited = source_->wait();
    if (auto* err = std::get_if<std::string>(&waited)) return *err;
    const auto& events = std::get<native::FolderEvents>(waited);
    if (events.stopped) return false;
    if (events.folderGone) return true;
    if (counts(events)) handlers_.changed();
  }
}

std::optional<std::string> FolderWatch::watchUntilStopped() {
  // A folder gone again before its watch was in place is made again, a few times in a row at
  // most: a name that cannot hold a folder must not keep the thread busy.
  constexpr int maxMissed = 3;
  bool recreated = false;
  for (int missed = 0;;) {
    if (auto failure = source_->watch(folder_)) {
      if (failure->kind != native::Failure::Kind::missing || ++missed == maxMissed) {
        return failure->reason;
      }
    } else {
      missed = 0;
      announce();
      if (recreated) handlers_.changed();  // whatever came before the watch did is read now
      auto ended = watchWhileThere();
      if (auto* err = std::get_if<std::string>(&ended)) return *err;
      if (!std::get<bool>(ended)) return std::nullopt;
    }
    if (auto err = handlers_.recreate()) return err;
    recreated = true;
  }
}

}  // namespace kit
