#include <windows.h>

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/folder_watch.h"
#include "kit/windows_handle.h"

namespace kit {
namespace {

constexpr DWORD entryChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_SIZE;

// How watching one life of the folder ended.
enum class WatchEnd { stopped, folderGone, failed };

}  // namespace

struct FolderWatch::Impl final : FolderWatch::Platform {
  using Platform::Platform;

  Handle stopped{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::string failure;

  bool folderExists() const {
    const DWORD attributes = GetFileAttributesW(folder_.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  // Whether a batch of notifications names an entry of interest. An empty batch means too many
  // changes to list, so something changed.
  bool counts(const char* buffer, DWORD bytes) const {
    if (bytes == 0) return true;
    for (DWORD at = 0;;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
      const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (!handlers_.ignores(std::filesystem::path(name))) return true;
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
  WatchEnd watchOnce(bool recreated, const std::function<void()>& watching) {
    Handle dir(CreateFileW(folder_.c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                           nullptr));
    if (!dir.valid()) return failed("CreateFileW", GetLastError());
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    alignas(DWORD) char buffer[16 * 1024];
    for (;;) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = done.get();
      if (!ReadDirectoryChangesW(dir.get(), buffer, sizeof buffer, FALSE, entryChanges, nullptr,
                                 &overlapped, nullptr)) {
        return failed("ReadDirectoryChangesW", GetLastError());
      }
      watching();
      if (std::exchange(recreated, false)) handlers_.changed();
      const HANDLE waits[] = {stopped.get(), done.get()};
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
      if (counts(buffer, bytes)) handlers_.changed();
    }
  }

  void stop() override { SetEvent(stopped.get()); }

  std::optional<std::string> run(const std::function<void()>& watching) override {
    if (!stopped.valid()) return windowsReason("CreateEventW", GetLastError());
    for (bool recreated = false;; recreated = true) {
      switch (watchOnce(recreated, watching)) {
        case WatchEnd::stopped:
          return std::nullopt;
        case WatchEnd::failed:
          return failure;
        case WatchEnd::folderGone:
          if (auto err = handlers_.recreate()) return err;
      }
    }
  }
};

std::unique_ptr<FolderWatch::Platform> FolderWatch::forPlatform(std::filesystem::path folder,
                                                                const Handlers& handlers) {
  return std::make_unique<Impl>(std::move(folder), handlers);
}

}  // namespace kit
