#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "kit/folder_watch.h"
#include "kit/job_queue.h"
#include "kit/mutex.h"
#include "kit/task_timer.h"

namespace kit {

// A per-user key/value store kept as one compact JSON object in a file. Safe from any thread.
// Failures never reach the caller: reads fall back, writes report to the diagnostic log
// (standard error) and keep the values in memory; the next write tries again.
class Preferences {
 public:
  // Loads `file` once. A missing file is no failure: its folders are created and the store
  // starts empty. An unreadable, empty or damaged file, or one whose first value is not an
  // object, leaves the store empty. Loading never writes the file. `timer` times gathered
  // writes; tests hand in their own clock.
  explicit Preferences(std::filesystem::path file,
                       std::unique_ptr<TaskTimer> timer = std::make_unique<ThreadTaskTimer>());
  // Stops watching and the timer; a gathered write still pending is dropped (save first), one
  // already running is waited for.
  ~Preferences();

  // The stored integer; a stored floating-point number truncates toward zero; an absent key,
  // a number outside the signed 64-bit range or a value of any other type gives `fallback`.
  std::int64_t intWithFallback(std::string_view key, std::int64_t fallback) const;

  // Stores `value` unless the key already holds an equal integer. The first change after a
  // quiet period is written at once on the calling thread; changes within `gatherPeriod` of a
  // write are written together when it ends, on the timer's thread.
  void setInt(std::string_view key, std::int64_t value);

  // Writes the whole store now, a gathered write included; false (and logged) when it could
  // not. Returns once the file is on stable storage.
  bool save();

  // Watches the file's folder from now on: a change made by another writer is loaded again by
  // a job handed to `post` (for the UI thread), merged, and the whole store written back at
  // once. A removed folder is created again. The store's own writes are not taken as changes.
  void watch(std::function<void(Job)> post);

  const std::filesystem::path& file() const { return file_; }

  static constexpr std::chrono::milliseconds gatherPeriod{100};

 private:
  void load();
  bool merge(const std::string& text) EXCLUDES(mu_);
  void requestWrite() EXCLUDES(writeMu_);
  void writeGathered() EXCLUDES(writeMu_);
  bool writeLocked() REQUIRES(writeMu_) EXCLUDES(mu_);
  void reload() EXCLUDES(writeMu_);

  std::filesystem::path file_;
  mutable SharedMutex mu_;
  nlohmann::json values_ GUARDED_BY(mu_) = nlohmann::json::object();

  // Taken for a whole write and for the gathering state, so that writes never interleave and
  // the last one carries the newest content. Taken before mu_.
  Mutex writeMu_;
  std::unique_ptr<TaskTimer> timer_;
  std::optional<MonoClock::time_point> lastWriteEnd_ GUARDED_BY(writeMu_);
  bool gathering_ GUARDED_BY(writeMu_) = false;
  // What the last write put in the file, so that its own write is not taken for a change.
  std::optional<std::string> lastWritten_ GUARDED_BY(writeMu_);

  std::atomic<bool> reloadQueued_{false};
  std::unique_ptr<FolderWatch> watch_;  // last: stopped first on destruction
};

// Where the application `appId` keeps its preference file on this platform.
std::filesystem::path preferencesFile(std::string_view appId);

}  // namespace kit
