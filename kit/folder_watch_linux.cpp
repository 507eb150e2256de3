#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "kit/folder_watch.h"

namespace kit {
namespace {

std::string reason(const char* call, int error) {
  return std::string(call) + ": " + std::generic_category().message(error);
}

// "Written" is taken at close, so that a half-written file is never read; for the same reason
// a created regular file counts only once its writer closes it.
constexpr std::uint32_t entryChanges =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_Q_OVERFLOW;
constexpr std::uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}  // namespace

struct FolderWatch::Impl final : FolderWatch::Platform {
  using Platform::Platform;

  int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  int stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Made here, where errno still belongs to the failed call: run() reports it on another thread.
  std::optional<std::string> setupFailure = inotify < 0  ? reason("inotify_init1", errno)
                                            : stopFd < 0 ? reason("eventfd", errno)
                                                         : std::optional<std::string>();
  int watch = -1;
  void stop() override {
    const std::uint64_t one = 1;
    // Only a closed eventfd fails, and then run() has ended already.
    [[maybe_unused]] const auto written = write(stopFd, &one, sizeof one);
  }

  ~Impl() override {
    if (inotify >= 0) close(inotify);
    if (stopFd >= 0) close(stopFd);
  }

  std::optional<std::string> addWatch() {
    watch = inotify_add_watch(inotify, folder_.c_str(), entryChanges | folderGone | IN_ONLYDIR);
    if (watch < 0) return reason("inotify_add_watch", errno);
    return std::nullopt;
  }

  bool createdRegularFile(const inotify_event& event) const {
    struct stat st {};
    return (event.mask & IN_CREATE) && event.len > 0 &&
           lstat((folder_ / event.name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool counts(const inotify_event& event) const {
    if (!(event.mask & entryChanges)) return false;
    if (event.len > 0 && handlers_.ignores(event.name)) return false;
    return !createdRegularFile(event);
  }

  // What one batch of events says: whether an entry changed, whether the folder went away.
  std::pair<bool, bool> drain() {
    alignas(inotify_event) char buffer[16 * 1024];
    bool changed = false;
    bool gone = false;
    for (;;) {
      const ssize_t n = read(inotify, buffer, sizeof buffer);
      if (n <= 0) return {changed, gone};  // EAGAIN: all read
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->wd == watch && (event->mask & folderGone)) {
          gone = true;
        } else if (counts(*event)) {
          changed = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  std::optional<std::string> run(const std::function<void()>& watching) override {
    if (setupFailure) return setupFailure;
    if (auto err = addWatch()) return err;
    watching();
    for (;;) {
      pollfd fds[] = {{inotify, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return reason("poll", errno);
      }
      if (fds[1].revents != 0) return std::nullopt;
      const auto [changed, gone] = drain();
      if (changed) handlers_.changed();
      if (!gone) continue;
      inotify_rm_watch(inotify, watch);  // a renamed folder is still watched under its new name
      if (auto err = handlers_.recreate()) return err;
      if (auto err = addWatch()) return err;
      handlers_.changed();  // whatever came before the watch did is read now
    }
  }
};

std::unique_ptr<FolderWatch::Platform> FolderWatch::forPlatform(std::filesystem::path folder,
                                                                const Handlers& handlers) {
  return std::make_unique<Impl>(std::move(folder), handlers);
}

}  // namespace kit
