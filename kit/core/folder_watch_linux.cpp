#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "kit/core/errno_reason.h"
#include "kit/core/native_watch.h"

namespace kit::native {
namespace {

// "Written" is taken at close, so that a half-written file is never read; for the same reason
// a created regular file counts only once its writer closes it.
constexpr std::uint32_t entryChanges =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_Q_OVERFLOW;
constexpr std::uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}  // namespace

struct FolderEventSource::State {
  int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  int stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Made here, where errno still belongs to the failed call: watch() reports it on another
  // thread.
  std::optional<std::string> setupFailure = inotify < 0  ? errnoReason("inotify_init1", errno)
                                            : stopFd < 0 ? errnoReason("eventfd", errno)
                                                         : std::optional<std::string>();
  std::filesystem::path folder;
  int watch = -1;

  ~State() {
    if (inotify >= 0) close(inotify);
    if (stopFd >= 0) close(stopFd);
  }

  bool createdRegularFile(const inotify_event& event) const {
    struct stat st {};
    return (event.mask & IN_CREATE) && lstat((folder / event.name).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
  }

  void add(const inotify_event& event, FolderEvents& events) {
    if (event.wd == watch && (event.mask & folderGone)) {
      // A renamed folder would still be watched under its new name.
      inotify_rm_watch(inotify, watch);
      watch = -1;
      events.folderGone = true;
    } else if (!(event.mask & entryChanges) || (event.wd != watch && event.wd != -1)) {
      return;  // of no interest, or left over from a folder watched before
    } else if (event.len == 0) {
      events.unlisted = true;
    } else if (!createdRegularFile(event)) {
      events.names.emplace_back(event.name);
    }
  }

  // Everything the system has queued.
  FolderEvents drain() {
    alignas(inotify_event) char buffer[16 * 1024];
    FolderEvents events;
    for (;;) {
      const ssize_t n = read(inotify, buffer, sizeof buffer);
      if (n <= 0) return events;  // EAGAIN: all read
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        add(*event, events);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
};

FolderEventSource::FolderEventSource() : state_(std::make_unique<State>()) {}

FolderEventSource::~FolderEventSource() = default;

std::optional<Failure> FolderEventSource::watch(const std::filesystem::path& folder) {
  if (state_->setupFailure) return Failure{Failure::Kind::other, *state_->setupFailure};
  if (state_->watch >= 0) inotify_rm_watch(state_->inotify, state_->watch);
  state_->folder = folder;
  state_->watch =
      inotify_add_watch(state_->inotify, folder.c_str(), entryChanges | folderGone | IN_ONLYDIR);
  if (state_->watch < 0) {
    const int error = errno;
    const auto kind = error == ENOENT ? Failure::Kind::missing : Failure::Kind::other;
    return Failure{kind, errnoReason("inotify_add_watch", error)};
  }
  return std::nullopt;
}

std::variant<FolderEvents, std::string> FolderEventSource::wait() {
  for (;;) {
    pollfd fds[] = {{state_->inotify, POLLIN, 0}, {state_->stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errnoReason("poll", errno);
    }
    if (fds[1].revents != 0) return FolderEvents{.names = {}, .stopped = true};
    return state_->drain();
  }
}

void FolderEventSource::stop() {
  const std::uint64_t one = 1;
  // Only a closed eventfd fails, and then no wait() is left to wake.
  [[maybe_unused]] const auto written = write(state_->stopFd, &one, sizeof one);
}

}  // namespace kit::native
