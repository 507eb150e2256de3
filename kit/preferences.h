#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace kit {

// A per-user key/value store kept as one compact JSON object in a file. Safe from any thread.
// Failures never reach the caller: reads fall back, writes report to the diagnostic log
// (standard error) and keep the values in memory for the next save.
class Preferences {
 public:
  // Loads `file` once. A missing file is no failure: its folders are created and the store
  // starts empty. An unreadable, empty or damaged file, or one whose first value is not an
  // object, leaves the store empty. Loading never writes the file.
  explicit Preferences(std::filesystem::path file);

  // The stored integer; a stored floating-point number truncates toward zero; an absent key
  // or a value of any other type gives `fallback`.
  std::int64_t intWithFallback(std::string_view key, std::int64_t fallback) const;

  // Stores `value` and saves at once, unless the key already holds an equal integer.
  void setInt(std::string_view key, std::int64_t value);

  // Writes the whole store now; false (and logged) when it could not.
  bool save() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  void load();

  std::filesystem::path file_;
  // Serialises whole saves, so that two writers never interleave their bytes in the file and
  // the last save to finish carries the newest content. Taken before mu_.
  mutable std::mutex saveMu_;
  mutable std::shared_mutex mu_;
  nlohmann::json values_ = nlohmann::json::object();  // guarded by mu_
};

// Where the application `appId` keeps its preference file on this platform.
std::filesystem::path preferencesFile(std::string_view appId);

// The platform's file operations under the store, in kit/paths_<platform>.cpp. Each returns
// the reason of a failure, or nothing on success.

// Creates `dir` and its missing parents, owner-only where the platform has permission bits.
std::optional<std::string> createFolders(const std::filesystem::path& dir);

// Rewrites `file` in place: truncated, written, flushed to stable storage, closed.
std::optional<std::string> rewriteFile(const std::filesystem::path& file, std::string_view content);

}  // namespace kit
