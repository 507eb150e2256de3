#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "kit/core/files.h"
#include "kit/core/folder_watch.h"
#include "kit/core/job_queue.h"
#include "kit/core/mutex.h"
#include "kit/core/task_timer.h"

namespace kit {

// A per-user key/value store kept as one compact JSON object in a file. Safe from any thread.
// Failures never reach the caller: reads fall back, writes report to the diagnostic log
// (standard error) and keep the values in memory; the next write tries again.
class Preferences {
 public:
  // Loads `file` once. A missing file is no failure: its folders are created and the store
  // starts empty. An unreadable, empty or damaged file, or one whose first value is not an
  // object, leaves the store empty. Loading never writes the file. `timer` times gathered
  // writes and second looks; tests hand in their own clock.
  explicit Preferences(std::filesystem::path file,
                       std::unique_ptr<TaskTimer> timer = std::make_unique<ThreadTaskTimer>());
  // Stops watching and the timer; a gathered write still pending is dropped (save first), one
  // already running is waited for.
  ~Preferences();

  // The stored integer; a stored floating-point number truncates toward zero; an absent key,
  // a number outside the signed 64-bit range or a value of any other type gives `fallback`.
  std::int64_t intWithFallback(std::string_view key, std::int64_t fallback) const;

  // The stored JSON boolean; a value of any other type, or none, gives `fallback`.
  bool boolWithFallback(std::string_view key, bool fallback) const;

  // Stores `value` unless the key already holds an equal integer. The first change after a
  // quiet period is written at once on the calling thread; changes within `gatherPeriod` of a
  // write are written together when it ends, on the timer's thread.
  void setInt(std::string_view key, std::int64_t value);

  // Writes the whole store now, a gathered write included; false (and logged) when it could
  // not. Returns once the file is on stable storage.
  bool save();

  // Watches the file's folder from now on: a change made by another writer is loaded again by
  // a job handed to `post` (for the UI thread), merged, and the whole store written back when
  // the file differs from it. The store's own files are not taken as changes.
  void watch(std::function<void(Job)> post);

  const std::filesystem::path& file() const { return file_; }

  static constexpr std::chrono::milliseconds gatherPeriod{100};
  // A reload writes back only once no writer has touched the file for this long, so that a
  // writer caught half-way, or in the middle of a burst, can finish first.
  static constexpr std::chrono::milliseconds settlePeriod{100};
  // Far above any real preference file; a longer file is damaged and not read further.
  static constexpr std::size_t maxFileBytes = std::size_t{1} << 20;

 private:
  // A write carries the whole store (`always`), or, after a reload, only what the file lacks.
  enum class WriteKind { always, back };
  enum class Outcome { written, unchanged, failed, fileChanged, replacedNewer, deferred };
  // The file as the store last read or wrote it.
  struct Version {
    FileStamp stamp;
    std::string bytes;
    bool operator==(const Version&) const = default;
  };
  struct Composed {
    std::string text;
    std::uint64_t change = 0;  // the last change the text carries
  };

  void load();
  void mergeOutside(nlohmann::json object) EXCLUDES(mu_);
  Composed compose() const EXCLUDES(mu_);
  void markWritten(std::uint64_t change) EXCLUDES(mu_);

  void requestWrite() EXCLUDES(writeMu_);
  bool write(WriteKind kind) REQUIRES(writeMu_) EXCLUDES(mu_);
  Outcome attempt(WriteKind kind) REQUIRES(writeMu_) EXCLUDES(mu_);
  Outcome writeMissing(const WriteTarget& to, WriteKind kind) REQUIRES(writeMu_) EXCLUDES(mu_);
  Outcome writeOver(const WriteTarget& to, const FileContent& found, WriteKind kind)
      REQUIRES(writeMu_) EXCLUDES(mu_);
  // `expected`: the file as read, or none when there was no file.
  Outcome replace(const std::filesystem::path& path, const FileContent* expected,
                  std::uint32_t permissions, const Composed& composed) REQUIRES(writeMu_)
      EXCLUDES(mu_);
  void takeReplaced(const std::filesystem::path& replaced) EXCLUDES(mu_);
  Outcome fail(const std::string& why);

  void reload() EXCLUDES(writeMu_);
  void requestReload();
  Outcome reloadLater() REQUIRES(writeMu_);
  void armTimer() REQUIRES(writeMu_);
  void onTimer() EXCLUDES(writeMu_);

  std::filesystem::path file_;
  mutable SharedMutex mu_;
  nlohmann::json values_ GUARDED_BY(mu_) = nlohmann::json::object();
  // Keys set here and not yet written, with the number of their last change: an outside change
  // that the store had not seen yet never replaces them.
  std::map<std::string, std::uint64_t, std::less<>> unsaved_ GUARDED_BY(mu_);
  std::uint64_t changes_ GUARDED_BY(mu_) = 0;

  // Taken for a whole write and for the timing state, so that writes never interleave and the
  // last one carries the newest content. Taken before mu_.
  Mutex writeMu_;
  std::unique_ptr<TaskTimer> timer_;
  std::optional<MonoClock::time_point> lastWriteEnd_ GUARDED_BY(writeMu_);
  bool gathering_ GUARDED_BY(writeMu_) = false;
  MonoClock::time_point gatherDue_ GUARDED_BY(writeMu_);
  std::optional<MonoClock::time_point> reloadDue_ GUARDED_BY(writeMu_);
  // So that the store's own write, and a file nobody changed, are not taken for changes.
  std::optional<Version> known_ GUARDED_BY(writeMu_);

  std::function<void(Job)> post_;  // set once by watch(), before any reload
  std::atomic<bool> reloadQueued_{false};
  std::unique_ptr<FolderWatch> watch_;  // last: stopped first on destruction
};

}  // namespace kit
