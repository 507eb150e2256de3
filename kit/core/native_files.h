#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/core/files.h"

// The system's file calls under the algorithms of kit/core/files.cpp, one thin call each, in
// files_<platform>.cpp. Failures come back as values naming the call and the system's reason.
namespace kit::native {

// Why a call failed, as far as the algorithms over it tell cases apart.
struct Failure {
  enum class Kind {
    missing,  // no entry at the path
    exists,   // an exclusive creation met an entry
    busy,     // another program holds the file open for writing (where the system tells)
    other,
  };
  Kind kind = Kind::other;
  std::string reason;  // "call: the system's text"
};

// An open file (a descriptor or a handle), closed on every path out of a scope.
class File {
 public:
  File() = default;
  explicit File(std::intptr_t value) : value_(value) {}
  File(File&& other) noexcept : value_(other.release()) {}
  File& operator=(File&&) = delete;
  File(const File&) = delete;
  ~File();

  bool valid() const { return value_ != invalid; }
  std::intptr_t get() const { return value_; }
  // Closes now, for callers that must know whether the close failed.
  std::optional<Failure> close();

 private:
  // Both systems fail their opens with -1 (INVALID_HANDLE_VALUE).
  static constexpr std::intptr_t invalid = -1;
  std::intptr_t release() {
    const std::intptr_t value = value_;
    value_ = invalid;
    return value;
  }
  std::intptr_t value_ = invalid;
};

// What sits at a path; a symbolic link is not followed.
enum class EntryKind { missing, regularFile, folder, link, other };
EntryKind kindOf(const std::filesystem::path& path);
// Whether `path` is a folder or a symbolic link to one.
bool isFolder(const std::filesystem::path& path);

struct FileInfo {
  bool regular = false;  // a regular file on a disk, not a folder, FIFO or device
  FileStamp stamp;
  std::uint32_t permissions = 0;  // the mode's permission bits where the platform has them
};

// Opens an existing file for reading without ever blocking on it (a FIFO in its place).
std::variant<File, Failure> openForReading(const std::filesystem::path& file);
// Creates `file` for writing, owner-only, failing with `exists` when anything is there.
std::variant<File, Failure> createNew(const std::filesystem::path& file);

std::variant<FileInfo, Failure> infoOf(const File& file);
// Up to `size` bytes; 0 at the end of the file.
std::variant<std::size_t, Failure> readSome(const File& file, char* buffer, std::size_t size);
// Some of `bytes`, at least one.
std::variant<std::size_t, Failure> writeSome(const File& file, std::string_view bytes);
// Returns once what was written is on stable storage.
std::optional<Failure> sync(const File& file);
// Gives the file these permission bits where the platform has them and the file system allows
// (FAT over FUSE refuses): the caller's file stays usable either way.
void setPermissions(const File& file, std::uint32_t permissions);

// Puts `from` in the place of `to` in one step. True when the file `to` named was swapped into
// `from` (where the system can swap), false when it was replaced or there was none.
std::variant<bool, Failure> swapOrRename(const std::filesystem::path& from,
                                         const std::filesystem::path& to);
// Makes the entries of `folder` as they stand now durable, where the system needs it asked. Best
// effort: a rename already done stays done whatever this finds.
void syncFolder(const std::filesystem::path& folder);

std::optional<Failure> removeFile(const std::filesystem::path& file);
std::optional<Failure> hardLink(const std::filesystem::path& file,
                                const std::filesystem::path& link);
// One folder, owner-only where the platform has permission bits.
std::optional<Failure> makeFolder(const std::filesystem::path& folder);

// Where the symbolic link `link` leads: its next hop, or the end of its chain where the system
// resolves the chain at once (Windows); none when the system can name no file there.
std::variant<std::optional<std::filesystem::path>, Failure> linkTarget(
    const std::filesystem::path& link);

}  // namespace kit::native
