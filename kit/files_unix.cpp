#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "kit/files.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

std::string reason(const char* call, int error) {
  return std::string(call) + ": " + std::generic_category().message(error);
}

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
    if (::close(fd) != 0) return reason("close", errno);
    return std::nullopt;
  }

 private:
  int fd_;
};

std::optional<std::string> writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reason("write", errno);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// The file a chain of symbolic links ends at, so that replacing it keeps the links.
std::variant<fs::path, std::string> linkTarget(fs::path file) {
  constexpr int maxLinks = 40;  // as the kernel's own limit
  for (int hops = 0; hops < maxLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
    const fs::path next = fs::read_symlink(file, ec);
    if (ec) return reason("readlink", ec.value());
    file = file.parent_path() / next;  // an absolute target replaces the folder
  }
  return reason("readlink", ELOOP);
}

std::optional<std::string> writeNewFile(int fd, std::string_view content) {
  if (auto err = writeAll(fd, content)) return err;
  if (::fsync(fd) != 0) return reason("fsync", errno);
  return std::nullopt;
}

std::optional<std::string> flushFolder(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return reason("open folder", errno);
  if (::fsync(fd.get()) != 0) return reason("fsync folder", errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> createFolders(const fs::path& dir) {
  fs::path partial = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    partial /= part;
    struct stat st {};
    if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return reason("mkdir", errno);
  }
  return std::nullopt;
}

FileRead readRegularFile(const fs::path& file) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return FileMissing{};
    return FileUnreadable{reason("open", errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FileUnreadable{reason("fstat", errno)};
  if (!S_ISREG(st.st_mode)) return FileUnreadable{"not a regular file"};
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileUnreadable{reason("read", errno)};
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> replaceFile(const fs::path& file, std::string_view content) {
  const auto target = linkTarget(file);
  if (const auto* err = std::get_if<std::string>(&target)) return *err;
  const fs::path& path = std::get<fs::path>(target);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "not a regular file";

  // mkstemp creates the file exclusively and owner-only.
  std::string temp = (path.parent_path() / (tempNamePrefix(path) + "XXXXXX")).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return reason("mkstemp", errno);
  auto err = writeNewFile(fd.get(), content);
  if (auto closeErr = fd.close(); !err) err = closeErr;
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = reason("rename", errno);
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  // The rename is durable only once the folder's entry is.
  return flushFolder(path.parent_path());
}

}  // namespace kit
