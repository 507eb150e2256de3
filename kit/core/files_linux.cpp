/*
 * Turns POSIX calls on files and folders into values: each failing call becomes a Failure with a
 * kind the caller can branch on and a readable reason, while a few best-effort steps drop their
 * errors. A File owns one descriptor from a successful open until its close or destruction, and
 * the calls that take a File act on that descriptor, not on a path. A durable replacement takes an
 * order: create, write, sync, swap or rename, then sync the folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kit/core/errno_reason.h"
#include "kit/core/native_files.h"

namespace kit {
namespace native {
namespace {

namespace fs = std::filesystem;

// Takes the error as an argument, because later calls may overwrite errno. Failure::Kind::busy is
// not produced here.
Failure failure(const char* call, int error) {
  const auto kind = error == ENOENT   ? Failure::Kind::missing
                    : error == EEXIST ? Failure::Kind::exists
                                      : Failure::Kind::other;
  return {kind, errnoReason(call, error)};
}

// The system call sits in the `done` argument, so it has finished before errno is read here.
// Nothing may run between the two.
std::optional<Failure> failureUnless(bool done, const char* call) {
  if (done) return std::nullopt;
  return failure(call, errno);
}

int fd(const File& file) {
  return static_cast<int>(file.get());
}

FileStamp stampOf(const struct stat& st) {
  const auto sinceEpoch =
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return {
      .device = static_cast<std::uint64_t>(st.st_dev),
      .index = static_cast<std::uint64_t>(st.st_ino),
      .size = static_cast<std::uint64_t>(st.st_size),
      .modified = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch)),
  };
}

// Takes ownership of the descriptor. Zero is a valid one, so only negative values count as
// failure.
std::variant<File, Failure> opened(int fd, const char* call) {
  if (fd < 0) return failure(call, errno);
  return File(fd);
}

}  // namespace

File::~File() {
  if (valid()) ::close(fd(*this));
}

// Ownership is given up before the call, so the destructor cannot close the same number again.
// Even a failed close is not retried: Linux has freed the descriptor by then, and another thread
// may have been given it.
std::optional<Failure> File::close() {
  return failureUnless(::close(static_cast<int>(release())) == 0, "close");
}

// Uses lstat, so a link is reported as a link even when its target is gone. Any lstat error, not
// just ENOENT, gives `missing`.
EntryKind kindOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::missing;
  if (S_ISREG(st.st_mode)) return EntryKind::regularFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::folder;
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  return EntryKind::other;
}

// Follows links, unlike kindOf: for a link to a folder this is true while kindOf says `link`.
bool isFolder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::variant<File, Failure> openForReading(const fs::path& file) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open.
  return opened(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), "open");
}

// O_EXCL makes the existence check and the creation one step; a taken name, even a dangling link,
// gives Kind::exists. Mode 0600 keeps the file private until setPermissions widens it.
std::variant<File, Failure> createNew(const fs::path& file) {
  return opened(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600),
                "open");
}

// Asks the descriptor, so the answer stays about the opened file even if its path now names
// another. `regular` lets a caller turn away a FIFO that openForReading let through.
std::variant<FileInfo, Failure> infoOf(const File& file) {
  struct stat st {};
  if (::fstat(fd(file), &st) != 0) return failure("fstat", errno);
  return FileInfo{
      .regular = S_ISREG(st.st_mode),
      .stamp = stampOf(st),
      .permissions = st.st_mode & 07777,
  };
}

// Zero means end of file for a non-zero size. A result shorter than `size` is normal, so callers
// loop; only a signal's interruption is retried here.
std::variant<std::size_t, Failure> readSome(const File& file, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd(file), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return failure("read", errno);
  }
}

// May write fewer bytes than given; the caller goes on from the returned count.
std::variant<std::size_t, Failure> writeSome(const File& file, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::write(fd(file), bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return failure("write", errno);
  }
}

std::optional<Failure> sync(const File& file) {
  return failureUnless(::fsync(fd(file)) == 0, "fsync");
}

// Drops the set-user-ID, set-group-ID and sticky bits that infoOf reports: 04755 is applied as
// 0755. A refusal is ignored.
void setPermissions(const File& file, std::uint32_t permissions) {
  [[maybe_unused]] const int refused = ::fchmod(fd(file), permissions & 0777);
}

// True means the two names were exchanged and `from` now holds the old file; false means `from`
// was renamed over `to` and no longer exists.
std::variant<bool, Failure> swapOrRename(const fs::path& from, const fs::path& to) {
  // The system call itself: glibc's wrapper turns a missing call into EINVAL on some
  // architectures and not on others.
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) ==
      0) {
    return true;
  }
  // Nothing to swap with, a file system that cannot swap, or a kernel (or a filter in front of
  // it) without the call.
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return failure("renameat2", errno);
  // A missing `from` also gave ENOENT above; it fails again here and is reported as missing.
  if (::rename(from.c_str(), to.c_str()) != 0) return failure("rename", errno);
  return false;
}

// Syncing a file does not make its name durable; that takes an fsync of the folder holding it.
// Errors are ignored.
void syncFolder(const fs::path& folder) {
  const File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(fd(dir));
}

std::optional<Failure> removeFile(const fs::path& file) {
  return failureUnless(::unlink(file.c_str()) == 0, "unlink");
}

std::optional<Failure> hardLink(const fs::path& file, const fs::path& link) {
  return failureUnless(::link(file.c_str(), link.c_str()) == 0, "link");
}

std::optional<Failure> makeFolder(const fs::path& folder) {
  return failureUnless(::mkdir(folder.c_str(), 0700) == 0, "mkdir");
}

// Follows a single step, and the result may itself be a link. A link /a/b/l holding ../c gives
// /a/b/../c, with the dots left in. The optional is never empty here.
std::variant<std::optional<fs::path>, Failure> linkTarget(const fs::path& link) {
  std::error_code ec;
  const fs::path next = fs::read_symlink(link, ec);
  if (ec) return failure("readlink", ec.value());
  return link.parent_path() / next;  // an absolute target replaces the folder
}

}  // namespace native

std::optional<std::string> checkWritable(const std::filesystem::path& file) {
  // Asks without opening: closing a descriptor opened for writing would stir the folder watch.
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    return errnoReason("access for writing", errno);
  }
  return std::nullopt;
}

}  // namespace kit
