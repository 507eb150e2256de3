#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "kit/core/errno_reason.h"
#include "kit/core/files.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor on every path out of a scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, for callers that must know whether the close failed.
  std::optional<std::string> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errnoReason("close", errno);
    return std::nullopt;
  }

 private:
  int fd_;
};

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

// Reads until the end of the file or one byte past `limit`, so that a longer file shows.
std::optional<std::string> readUpTo(int fd, std::size_t limit, std::string& content) {
  char buffer[64 * 1024];
  while (content.size() <= limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - content.size());
    const ssize_t n = ::read(fd, buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errnoReason("read", errno);
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errnoReason("write", errno);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> writeNewFile(int fd, std::string_view content,
                                        std::uint32_t permissions) {
  if (permissions != 0 && ::fchmod(fd, permissions & 0777) != 0)
    return errnoReason("fchmod", errno);
  if (auto err = writeAll(fd, content)) return err;
  if (::fsync(fd) != 0) return errnoReason("fsync", errno);
  return std::nullopt;
}

std::optional<std::string> flushFolder(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errnoReason("open folder", errno);
  if (::fsync(fd.get()) != 0) return errnoReason("fsync folder", errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> createFolders(const fs::path& dir) {
  fs::path partial = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    partial /= part;
    struct stat st {};
    if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errnoReason("mkdir", errno);
  }
  return std::nullopt;
}

FileRead readRegularFile(const fs::path& file, std::size_t limit) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return FileMissing{};
    return FileUnreadable{errnoReason("open", errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FileUnreadable{errnoReason("fstat", errno)};
  if (!S_ISREG(st.st_mode)) return FileUnreadable{"not a regular file"};
  FileContent content;
  content.stamp = stampOf(st);
  content.permissions = st.st_mode & 07777;
  if (auto err = readUpTo(fd.get(), limit, content.bytes)) return FileUnreadable{*err};
  if (content.bytes.size() > limit) {
    content.bytes.resize(limit);
    content.whole = false;
  }
  return content;
}

std::variant<WriteTarget, std::string> writeTarget(const fs::path& file) {
  constexpr int maxLinks = 40;  // as the kernel's own limit
  fs::path path = file;
  for (int hops = 0; hops < maxLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return WriteTarget{path, hops > 0};
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return errnoReason("readlink", ec.value());
    path = path.parent_path() / next;  // an absolute target replaces the folder
  }
  return errnoReason("readlink", ELOOP);
}

std::optional<std::string> checkWritable(const fs::path& file) {
  // Asks without opening: closing a descriptor opened for writing would stir the folder watch.
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    return errnoReason("access for writing", errno);
  }
  return std::nullopt;
}

std::variant<StagedFile, std::string> StagedFile::create(const fs::path& target,
                                                         std::string_view content,
                                                         std::uint32_t permissions) {
  // mkostemps creates the file exclusively and owner-only.
  std::string temp = tempNameTemplate(target).string();
  Fd fd(::mkostemps(temp.data(), tempNameSuffixLength, O_CLOEXEC));
  if (fd.get() < 0) return errnoReason("mkstemp", errno);
  StagedFile staged(target, temp, {});
  if (auto err = writeNewFile(fd.get(), content, permissions)) return *err;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errnoReason("fstat", errno);
  staged.stamp_ = stampOf(st);
  if (auto err = fd.close()) return *err;
  return staged;
}

std::optional<std::string> StagedFile::commit() {
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    swapped_ = true;
  } else if (errno == ENOENT || errno == EINVAL) {
    // Nothing to swap with, or a file system that cannot swap.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return errnoReason("rename", errno);
    temp_.clear();
  } else {
    return errnoReason("renameat2", errno);
  }
  // The rename is durable only once the folder's entry is.
  return flushFolder(target_.parent_path());
}

std::optional<std::string> linkAs(const fs::path& file, const fs::path& copy) {
  if (::unlink(copy.c_str()) != 0 && errno != ENOENT) return errnoReason("unlink", errno);
  if (::link(file.c_str(), copy.c_str()) != 0) return errnoReason("link", errno);
  return std::nullopt;
}

}  // namespace kit
