#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kit {

// The file operations under the preference store, written once in kit/core/files.cpp over the
// system's calls of kit/core/native_files.h. None throws; each failure comes back as a one-line
// reason.

// Creates `dir` and its missing parents, owner-only where the platform has permission bits.
std::optional<std::string> createFolders(const std::filesystem::path& dir);

// Which file a path names and which version of it. A writer that replaces the file changes its
// identity (device and index); one that writes into it changes its size or modification time,
// though only as finely as the system's clock ticks, so callers compare the bytes too.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
  bool operator==(const FileStamp&) const = default;
};

// What reading a file found: its content, no file at all, a file another program has open for
// writing (where the system tells), or why it could not be read.
struct FileContent {
  std::string bytes;  // the first `limit` bytes
  bool whole = true;  // false: the file goes on past `limit`, and the rest was not read
  FileStamp stamp;
  std::uint32_t permissions = 0;  // the mode's permission bits where the platform has them
};
struct FileMissing {};
struct FileBusy {};
struct FileUnreadable {
  std::string reason;
};
using FileRead = std::variant<FileContent, FileMissing, FileBusy, FileUnreadable>;

// Reads at most `limit` bytes of `file` without ever blocking on it: anything but a regular
// file (a folder, a FIFO, a device) is unreadable. A symbolic link is followed.
FileRead readRegularFile(const std::filesystem::path& file, std::size_t limit);

// Where a write to `file` lands: the file itself, or the end of its chain of symbolic links.
struct WriteTarget {
  std::filesystem::path path;
  bool viaLink = false;
};
std::variant<WriteTarget, std::string> writeTarget(const std::filesystem::path& file);

// Whether the existing `file` could be opened for writing (nothing is written): none, or why
// not, as for a file made read-only or immutable.
std::optional<std::string> checkWritable(const std::filesystem::path& file);

// A new file beside `target` holding `content`, already on stable storage, that replaces
// `target` in one step on commit(), so that a crash at any moment leaves either the old or the
// new content. Removed again unless committed.
class StagedFile {
 public:
  // `permissions` as FileContent reports them, kept where the file system allows (FAT over FUSE
  // does not: the file is owner-only there); 0 keeps the new file owner-only.
  static std::variant<StagedFile, std::string> create(const std::filesystem::path& target,
                                                      std::string_view content,
                                                      std::uint32_t permissions);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  // The stamp the target has once this replaces it.
  const FileStamp& stamp() const { return stamp_; }
  // Puts the new file in the target's place in one step and makes that durable as far as the
  // system allows: once the file is in place the commit is done. Anything at the target's name
  // but a file or a symbolic link (a folder, a FIFO) is left alone, with the reason.
  std::optional<std::string> commit();
  // After commit(): where the file it took the place of can still be read until this object
  // goes, on systems that swap the two in one step (Linux), so that a writer that came in at
  // the last moment is not lost. None elsewhere, or when there was no file.
  std::optional<std::filesystem::path> replaced() const;

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temp, FileStamp stamp)
      : target_(std::move(target)), temp_(std::move(temp)), stamp_(stamp) {}

  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty once renamed away or moved from
  FileStamp stamp_;
  bool swapped_ = false;  // temp_ names the file the new one replaced
};

// Writes `content` over `file` in one step: a staged file, committed at once.
std::optional<std::string> replaceFile(const std::filesystem::path& file, std::string_view content,
                                       std::uint32_t permissions = 0);

// Gives `file` the further name `copy`, replacing the file or symbolic link `copy` named, without
// copying bytes. Anything else at `copy` is left alone, with the reason.
std::optional<std::string> linkAs(const std::filesystem::path& file,
                                  const std::filesystem::path& copy);

// A name for a new file beside `file` that only replace calls use:
// ".<name>.<6 letters or digits>.tmp", with the X's still to be chosen.
std::filesystem::path tempNameTemplate(const std::filesystem::path& file);
inline constexpr std::size_t tempNameSuffixLength = 4;  // ".tmp"

// Whether `name` (a folder entry's name) is one of the new files replace calls make for `file`.
bool isTempNameFor(const std::filesystem::path& file, const std::filesystem::path& name);

// Removes the new files that replace calls cut short (a killed process) left beside `file`,
// once they are old enough that no running writer can still own them. Nothing else is touched.
void removeLeftoverTemps(const std::filesystem::path& file);

}  // namespace kit
