#include <windows.h>

#include <array>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/core/folder_watch.h"
#include "kit/core/handle_windows.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

constexpr DWORD entryChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_SIZE;

// How watching one life of the folder ended.
enum class WatchEnd { stopped, folderGone, failed };

Handle openFolder(const fs::path& folder, DWORD flags) {
  return Handle(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// Which folder a path names: its volume and index, none when there is none.
std::optional<std::pair<DWORD, std::uint64_t>> identityOf(const fs::path& folder) {
  const Handle dir = openFolder(folder, 0);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!dir.valid() || !GetFileInformationByHandle(dir.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return std::pair(info.dwVolumeSerialNumber,
                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

// One ReadDirectoryChangesW at a time on a folder, signalled through an event of its own.
class ChangeReader {
 public:
  ChangeReader(const fs::path& folder, DWORD filter)
      : dir_(openFolder(folder, FILE_FLAG_OVERLAPPED)), filter_(filter) {}
  ChangeReader(const ChangeReader&) = delete;
  ChangeReader& operator=(const ChangeReader&) = delete;
  ~ChangeReader() {
    if (!pending_) return;
    CancelIoEx(dir_.get(), &overlapped_);
    DWORD bytes = 0;
    GetOverlappedResult(dir_.get(), &overlapped_, &bytes, TRUE);  // the buffer must outlive it
  }

  bool valid() const { return dir_.valid() && done_.valid(); }
  HANDLE event() const { return done_.get(); }
  const char* buffer() const { return buffer_; }

  // Asks for the next batch; false (GetLastError tells why) when it cannot.
  bool start() {
    overlapped_ = {};
    overlapped_.hEvent = done_.get();
    ResetEvent(done_.get());
    pending_ = ReadDirectoryChangesW(dir_.get(), buffer_, sizeof buffer_, FALSE, filter_, nullptr,
                                     &overlapped_, nullptr);
    return pending_;
  }
  // Once the event is set: the batch's size, or false (GetLastError tells why).
  bool finish(DWORD& bytes) {
    pending_ = false;
    return GetOverlappedResult(dir_.get(), &overlapped_, &bytes, FALSE);
  }

 private:
  Handle dir_;
  Handle done_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  DWORD filter_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  alignas(DWORD) char buffer_[16 * 1024];
};

}  // namespace

class FolderWatch::System {
 public:
  System(std::filesystem::path watched, const Handlers& calls)
      : folder(std::move(watched)), handlers(calls) {}
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  const std::filesystem::path folder;
  const Handlers& handlers;

  Handle stopped{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::string failure;

  bool folderExists() const {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  // Whether a batch of notifications names an entry of interest. An empty batch means too many
  // changes to list, so something changed.
  bool counts(const char* buffer, DWORD bytes) const {
    if (bytes == 0) return true;
    for (DWORD at = 0;;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
      const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (!handlers.ignores(fs::path(name))) return true;
      if (record->NextEntryOffset == 0) return false;
      at += record->NextEntryOffset;
    }
  }

  WatchEnd failed(const char* call, DWORD error) {
    if (!folderExists()) return WatchEnd::folderGone;
    failure = windowsReason(call, error);
    return WatchEnd::failed;
  }

  // `recreated`: the folder was made again, and whatever came before the watch is read now.
  // The parent is watched too where it can be: a removed empty folder says nothing to its own
  // watch on every system (Wine), but its parent sees the name go.
  WatchEnd watchOnce(bool recreated, const std::function<void()>& watching) {
    const auto identity = identityOf(folder);
    ChangeReader entries(folder, entryChanges);
    if (!identity || !entries.valid()) return failed("CreateFileW", GetLastError());
    if (!entries.start()) return failed("ReadDirectoryChangesW", GetLastError());
    ChangeReader parent(folder.parent_path(), FILE_NOTIFY_CHANGE_DIR_NAME);
    const DWORD waited = parent.valid() && parent.start() ? 3 : 2;
    watching();
    if (recreated) handlers.changed();
    for (;;) {
      const std::array<HANDLE, 3> waits = {stopped.get(), entries.event(), parent.event()};
      const DWORD woke = WaitForMultipleObjects(waited, waits.data(), FALSE, INFINITE);
      DWORD bytes = 0;
      if (woke == WAIT_OBJECT_0) return WatchEnd::stopped;
      if (woke == WAIT_OBJECT_0 + 2) {
        if (!parent.finish(bytes) || identityOf(folder) != identity) return WatchEnd::folderGone;
        if (!parent.start()) return failed("ReadDirectoryChangesW", GetLastError());
        continue;
      }
      if (!entries.finish(bytes)) return failed("ReadDirectoryChangesW", GetLastError());
      if (identityOf(folder) != identity) return WatchEnd::folderGone;
      if (counts(entries.buffer(), bytes)) handlers.changed();
      if (!entries.start()) return failed("ReadDirectoryChangesW", GetLastError());
    }
  }

  void stop() { SetEvent(stopped.get()); }

  std::optional<std::string> run(const std::function<void()>& watching) {
    if (!stopped.valid()) return windowsReason("CreateEventW", GetLastError());
    for (bool recreated = false;; recreated = true) {
      switch (watchOnce(recreated, watching)) {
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
    : handlers_(std::move(handlers)),
      system_(std::make_unique<System>(std::move(folder), handlers_)) {
  start([this](const std::function<void()>& watching) { return system_->run(watching); });
}

FolderWatch::~FolderWatch() {
  system_->stop();
  thread_.join();
}

}  // namespace kit
