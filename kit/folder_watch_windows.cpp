#include <windows.h>

#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/folder_watch.h"

namespace kit {
namespace {

std::string reason(const char* call, DWORD error) {
  return std::string(call) + ": Windows error " + std::to_string(error);
}

constexpr DWORD entryChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_SIZE;

// How watching one life of the folder ended.
enum class WatchEnd { stopped, folderGone, failed };

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

struct FolderWatch::Impl {
  void announceWatching() {
    if (!announced) watching.set_value();
    announced = true;
  }

  std::filesystem::path folder;
  Handlers handlers;
  Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::string failure;
  std::promise<void> watching;  // kept once the first watch is in place, or has failed
  bool announced = false;
  std::thread thread;

  bool folderExists() const {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  WatchEnd failed(const char* call, DWORD error) {
    if (!folderExists()) return WatchEnd::folderGone;
    failure = reason(call, error);
    return WatchEnd::failed;
  }

  // `recreated`: the folder was made again, and whatever came before the watch is read now.
  WatchEnd watchOnce(bool recreated) {
    Handle dir(CreateFileW(
        folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (dir.get() == INVALID_HANDLE_VALUE) return failed("CreateFileW", GetLastError());
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    alignas(DWORD) char buffer[16 * 1024];
    for (;;) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = done.get();
      if (!ReadDirectoryChangesW(dir.get(), buffer, sizeof buffer, FALSE, entryChanges, nullptr,
                                 &overlapped, nullptr)) {
        return failed("ReadDirectoryChangesW", GetLastError());
      }
      announceWatching();
      if (std::exchange(recreated, false)) handlers.changed();
      const HANDLE waits[] = {stop.get(), done.get()};
      DWORD bytes = 0;
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        CancelIoEx(dir.get(), &overlapped);
        GetOverlappedResult(dir.get(), &overlapped, &bytes, TRUE);  // the buffer must outlive it
        return WatchEnd::stopped;
      }
      if (!GetOverlappedResult(dir.get(), &overlapped, &bytes, FALSE)) {
        return failed("ReadDirectoryChangesW", GetLastError());
      }
      ResetEvent(done.get());
      if (!folderExists()) return WatchEnd::folderGone;
      handlers.changed();  // zero bytes: too many changes to list, so something changed too
    }
  }

  std::optional<std::string> run() {
    if (!stop.get()) return reason("CreateEventW", GetLastError());
    for (bool recreated = false;; recreated = true) {
      switch (watchOnce(recreated)) {
        case WatchEnd::stopped:
          return std::nullopt;
        case WatchEnd::failed:
          return failure;
        case WatchEnd::folderGone:
          if (auto err = handlers.recreate()) return err;
      }
    }
  }
};

FolderWatch::FolderWatch(std::filesystem::path folder, Handlers handlers)
    : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(folder);
  impl_->handlers = std::move(handlers);
  auto watching = impl_->watching.get_future();
  impl_->thread = std::thread([impl = impl_.get()] {
    if (auto err = impl->run()) impl->handlers.failed(*err);
    impl->announceWatching();
  });
  // Changes made once the constructor has returned are seen.
  watching.wait();
}

FolderWatch::~FolderWatch() {
  SetEvent(impl_->stop.get());
  impl_->thread.join();
}

}  // namespace kit
