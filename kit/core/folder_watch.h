#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kit {

// Watches one folder on a thread of its own, from the moment the constructor returns.
// - `changed` runs there after an entry of the folder was created, written, renamed or had its
//   attributes changed, unless `ignores` says the entry's name is of no interest. Where the
//   system tells when a writer closes a file (Linux), a write is taken then, so that a
//   half-written file is not read.
// - When the folder itself is removed or renamed, `recreate` runs there, the folder is watched
//   again and `changed` runs, since a writer may have been quicker than the watch.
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
  // The system's watch, in folder_watch_linux.cpp (inotify) or folder_watch_windows.cpp.
  class System;
  // The system's watch loop: runs until stopped, calls `watching` once the first watch is in
  // place, and returns the reason when it cannot go on.
  using WatchLoop =
      std::function<std::optional<std::string>(const std::function<void()>& watching)>;
  // Runs `loop` on the watch's thread; returns once it watches or has ended.
  void start(const WatchLoop& loop);

  Handlers handlers_;
  std::unique_ptr<System> system_;
  std::promise<void> watching_;
  std::thread thread_;
};

}  // namespace kit
