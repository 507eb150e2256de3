#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "kit/core/errno_reason.h"
#include "kit/core/folder_watch.h"

namespace kit {
namespace {

// "Written" is taken at close, so that a half-written file is never read; for the same reason
// a created regular file counts only once its writer closes it.
constexpr std::uint32_t entryChanges =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_Q_OVERFLOW;
constexpr std::uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}  // namespace

class FolderWatch::System {
 public:
  System(std::filesystem::path watched, const Handlers& calls)
      : folder(std::move(watched)), handlers(calls) {}
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  const std::filesystem::path folder;
  const Handlers& handlers;

  int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  int stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Made here, where errno still belongs to the failed call: run() reports it on another thread.
  std::optional<std::string> setupFailure = inotify < 0  ? errnoReason("inotify_init1", errno)
                                            : stopFd < 0 ? errnoReason("eventfd", errno)
                                                         : std::optional<std::string>();
  int watch = -1;
  void stop() {
    const std::uint64_t one = 1;
    // Only a closed eventfd fails, and then run() has ended already.
    [[maybe_unused]] const auto written = write(stopFd, &one, sizeof one);
  }

  ~System() {
    if (inotify >= 0) close(inotify);
    if (stopFd >= 0) close(stopFd);
  }

  std::optional<std::string> addWatch() {
    watch = inotify_add_watch(inotify, folder.c_str(), entryChanges | folderGone | IN_ONLYDIR);
    if (watch < 0) return errnoReason("inotify_add_watch", errno);
    return std::nullopt;
  }

  bool createdRegularFile(const inotify_event& event) const {
    struct stat st {};
    return (event.mask & IN_CREATE) && event.len > 0 &&
           lstat((folder / event.name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool counts(const inotify_event& event) const {
    if (!(event.mask & entryChanges)) return false;
    if (event.len > 0 && handlers.ignores(event.name)) return false;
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

  std::optional<std::string> run(const std::function<void()>& watching) {
    if (setupFailure) return setupFailure;
    if (auto err = addWatch()) return err;
    watching();
    for (;;) {
      pollfd fds[] = {{inotify, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return errnoReason("poll", errno);
      }
      if (fds[1].revents != 0) return std::nullopt;
      const auto [changed, gone] = drain();
      if (changed) handlers.changed();
      if (!gone) continue;
      inotify_rm_watch(inotify, watch);  // a renamed folder is still watched under its new name
      if (auto err = handlers.recreate()) return err;
      if (auto err = addWatch()) return err;
      handlers.changed();  // whatever came before the watch did is read now
    }
  }
};

FolderWatch::FolderWatch(std::filesystem::path folder, Handlers handlers)
    : handlers_(std::move(handlers)),
      system_(std::make_unique<System>(std::move(folder), handlers_)) {
  start([this](const std::function<void()>& watching) { return system_->run(watching); });
}

FolderWatch::~FolderWatch() {
  system_->stop();
  thread_.join();
}

}  // namespace kit
