#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace kit {

namespace native {
class FolderEventSource;
struct FolderEvents;
}  // namespace native

// Watches one folder on a thread of its own, from the moment the constructor returns.
// - `changed` runs there after an entry of the folder was created, written, renamed or had its
//   attributes changed, unless `ignores` says the entry's name is of no interest. Where the
//   system tells when a writer closes a file (Linux), a write is taken then, so that a
//   half-written file is not read.
// - When the folder itself is removed or renamed, `recreate` runs there, the folder is watched
//   again and `changed` runs, since a writer may have been quicker than the watch. A folder
//   missing when its watch is placed is made again the same way, a few times in a row at most.
// - A reason from `recreate`, a folder that cannot be watched or any other failure ends the
//   watch and goes to `failed`.
class FolderWatch {
 public:
  struct Handlers {
    std::function<void()> changed;
    std::function<bool(const std::filesystem::path& name)> ignores;
    std::function<std::optional<std::string>()> recreate;
    std::function<void(const std::string& reason)> failed;
  };

  FolderWatch(std::filesystem::path folder, Handlers handlers);
  // Stops the thread and waits for it: no handler runs after this returns.
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

 private:
  // Watches until stopped, the folder made again each time it goes; why it could not go on.
  std::optional<std::string> watchUntilStopped();
  // Watches the folder in place until it goes (true) or the watch is stopped (false).
  std::variant<bool, std::string> watchWhileThere();
  // Once the first watch is in place, or the watch has ended, so that the constructor returns.
  void announce();
  bool counts(const native::FolderEvents& events) const;

  const std::filesystem::path folder_;
  const Handlers handlers_;
  std::unique_ptr<native::FolderEventSource> source_;
  std::promise<void> watching_;
  bool announced_ = false;  // the watch's thread only
  std::thread thread_;
};

}  // namespace kit
