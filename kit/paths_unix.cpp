/*
 * Locates the preference file in the user's configuration folder and supplies the folder and file
 * writing steps on plain POSIX calls. createFolders has to run before rewriteFile, because open
 * creates the file but not its parents. Failures travel as text made of the call's name and the
 * system's message, and an empty optional means success.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "kit/preferences.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

std::string reason(const char* call, int error) {
  return std::string(call) + ": " + std::generic_category().message(error);
}

// pw_dir points into the local buffer, so the path must be built from it before returning. A
// missing entry, or one too big for the buffer, gives an empty path.
fs::path passwdHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return {};
  }
  return found->pw_dir;
}

// The base folder for configuration; a relative XDG_CONFIG_HOME is ignored, as XDG asks.
fs::path configHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && fs::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  const fs::path base = home && *home ? fs::path(home) : passwdHome();
  if (!base.empty()) return base / ".config";
  std::error_code ec;
  return fs::current_path(ec);
}

// write may accept only part of the data: if it takes 4 of 10 bytes, the next round sends the
// remaining 6. A signal before any byte is written just repeats the call.
std::optional<std::string> writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reason("write", errno);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

fs::path preferencesFile(std::string_view appId) {
  return configHome() / "corvane-kit" / appId / "preferences.json";
}

std::optional<std::string> createFolders(const fs::path& dir) {
  fs::path partial = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    partial /= part;
    struct stat st {};
    if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // EEXIST is accepted because another process may create the folder between stat and mkdir.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return reason("mkdir", errno);
  }
  return std::nullopt;
}

std::optional<std::string> rewriteFile(const fs::path& file, std::string_view content) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return reason("open", errno);
  auto err = writeAll(fd, content);
  if (!err && ::fsync(fd) != 0) err = reason("fsync", errno);
  // The descriptor is closed even after a failure, but the first error is the one reported.
  if (::close(fd) != 0 && !err) err = reason("close", errno);
  return err;
}

}  // namespace kit
