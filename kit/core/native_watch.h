#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/core/native_files.h"

// The system's folder watch under the watch loop of kit/core/folder_watch.cpp, in
// folder_watch_<platform>.cpp.
namespace kit::native {

// What one wait on a watch found.
struct FolderEvents {
  // Entries created, written, renamed or whose attributes changed. Where the system tells when
  // a writer closes a file (Linux), a file counts once it is closed, never while half-written.
  std::vector<std::filesystem::path> names;
  bool unlisted = false;    // something changed that the system could not name
  bool folderGone = false;  // the folder itself was removed or renamed
  bool stopped = false;     // stop() was called
};

// The system's watch on one folder at a time: waited on by one thread, stopped from any.
class FolderEventSource {
 public:
  FolderEventSource();
  ~FolderEventSource();
  FolderEventSource(const FolderEventSource&) = delete;
  FolderEventSource& operator=(const FolderEventSource&) = delete;

  // Watches `folder` from now on, in place of any folder watched before; none, or why not
  // (`missing` when there is no such folder).
  std::optional<Failure> watch(const std::filesystem::path& folder);
  // Blocks until the watched folder changes or stop() is called; a reason when it cannot.
  std::variant<FolderEvents, std::string> wait();
  // From any thread: every wait() returns `stopped` from now on.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kit::native
