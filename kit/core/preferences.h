#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "kit/core/job_queue.h"
#include "kit/core/preference_codec.h"

namespace kit {

class TaskTimer;

// A per-user key/value store kept as one compact JSON object in a file. Safe from any thread.
// Failures never reach the caller: reads fall back, writes report to the diagnostic log
// (standard error) and keep the values in memory; the next write tries again.
class Preferences {
 public:
  // Loads `file` once. A missing file is no failure: its folders are created and the store
  // starts empty. An unreadable, empty or damaged file, or one whose first value is not an
  // object, leaves the store empty. Loading never writes the file.
  explicit Preferences(std::filesystem::path file);
  // As above; `timer` times gathered writes and second looks (tests hand in their own clock).
  Preferences(std::filesystem::path file, std::unique_ptr<TaskTimer> timer);
  // Stops watching and the timer; a gathered write still pending is dropped (save first), one
  // already running is waited for.
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // The stored integer; a stored floating-point number truncates toward zero; an absent key,
  // a number outside the signed 64-bit range or a value of any other type gives `fallback`.
  std::int64_t intWithFallback(std::string_view key, std::int64_t fallback) const;

  // The stored JSON boolean; a value of any other type, or none, gives `fallback`.
  bool boolWithFallback(std::string_view key, bool fallback) const;

  // A switch written to turn something off: on when the key is absent or holds true, off
  // when it holds anything else.
  bool switchOn(std::string_view key) const;

  // Stores `value` unless the key already holds an equal integer. The first change after a
  // quiet period is written at once on the calling thread; changes within `gatherPeriod` of a
  // write, or while another thread writes, are written together later, on the timer's
  // thread. Never waits for another thread's write.
  void setInt(std::string_view key, std::int64_t value);

  // Writes the whole store now, a gathered write included; false (and logged) when it could
  // not. Returns once the file is on stable storage, after a write another thread is making.
  bool save();

  // Watches the file's folder from now on: a change made by another writer is loaded again by
  // a job handed to `post` (for the UI thread), merged, and the whole store written back when
  // the file differs from it. Members the other writer removed leave the store too, unless
  // they were set here and not written yet. The store's own files are not taken as changes.
  void watch(std::function<void(Job)> post);

  const std::filesystem::path& file() const;

  static constexpr std::chrono::milliseconds gatherPeriod{100};
  // A reload writes back only once no writer has touched the file for this long, so that a
  // writer caught half-way, or in the middle of a burst, can finish first.
  static constexpr std::chrono::milliseconds settlePeriod{100};

 private:
  // The values, the file protocol, the timer and the folder watch.
  class Store;
  std::unique_ptr<Store> store_;
};

// The preference object stored in `file`, for a program that only reads it: nothing is written
// and no folder made. Empty when the file is missing; empty too when it cannot be read or is
// damaged, which is logged as the store logs it.
PreferenceObject readPreferences(const std::filesystem::path& file);

}  // namespace kit
