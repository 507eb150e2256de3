#include <windows.h>

#include <array>
#include <string>
#include <utility>

#include "kit/core/handle_windows.h"
#include "kit/core/native_watch.h"

namespace kit::native {
namespace {

namespace fs = std::filesystem;

constexpr DWORD entryChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_SIZE;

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
  bool pending() const { return pending_; }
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

// The names a batch of notifications lists. An empty batch means too many changes to list.
FolderEvents eventsIn(const char* buffer, DWORD bytes) {
  FolderEvents events;
  events.unlisted = bytes == 0;
  for (DWORD at = 0; bytes > 0;) {
    const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
    events.names.emplace_back(
        std::wstring(record->FileName, record->FileNameLength / sizeof(wchar_t)));
    if (record->NextEntryOffset == 0) break;
    at += record->NextEntryOffset;
  }
  return events;
}

}  // namespace

// The parent is watched too where it can be: a removed empty folder says nothing to its own
// watch on every system (Wine), but its parent sees the name go.
struct FolderEventSource::State {
  Handle stopped{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  fs::path folder;
  std::optional<std::pair<DWORD, std::uint64_t>> identity;
  std::unique_ptr<ChangeReader> entries;
  std::unique_ptr<ChangeReader> parent;

  bool folderExists() const {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  // A call on a folder that has gone fails too: that is the folder gone, not a failure.
  std::variant<FolderEvents, std::string> failed(const char* call, DWORD error) const {
    if (!folderExists()) return FolderEvents{.names = {}, .folderGone = true};
    return windowsReason(call, error);
  }

  std::variant<FolderEvents, std::string> waitOnce() {
    const DWORD waited = parent->pending() ? 3 : 2;
    const std::array<HANDLE, 3> waits = {stopped.get(), entries->event(), parent->event()};
    const DWORD woke = WaitForMultipleObjects(waited, waits.data(), FALSE, INFINITE);
    DWORD bytes = 0;
    if (woke == WAIT_OBJECT_0) return FolderEvents{.names = {}, .stopped = true};
    if (woke == WAIT_OBJECT_0 + 2) {
      if (!parent->finish(bytes) || identityOf(folder) != identity) {
        return FolderEvents{.names = {}, .folderGone = true};
      }
      parent->start();
      return FolderEvents{};
    }
    if (!entries->finish(bytes)) return failed("ReadDirectoryChangesW", GetLastError());
    if (identityOf(folder) != identity) return FolderEvents{.names = {}, .folderGone = true};
    FolderEvents events = eventsIn(entries->buffer(), bytes);
    if (!entries->start()) return failed("ReadDirectoryChangesW", GetLastError());
    return events;
  }

  std::optional<Failure> failedToWatch(const char* call, DWORD error) const {
    if (!folderExists()) return Failure{Failure::Kind::missing, windowsReason(call, error)};
    return Failure{Failure::Kind::other, windowsReason(call, error)};
  }
};

FolderEventSource::FolderEventSource() : state_(std::make_unique<State>()) {}

FolderEventSource::~FolderEventSource() = default;

std::optional<Failure> FolderEventSource::watch(const fs::path& folder) {
  State& state = *state_;
  if (!state.stopped.valid()) return state.failedToWatch("CreateEventW", GetLastError());
  state.entries.reset();
  state.parent.reset();
  state.folder = folder;
  state.identity = identityOf(folder);
  state.entries = std::make_unique<ChangeReader>(folder, entryChanges);
  if (!state.identity || !state.entries->valid()) {
    return state.failedToWatch("CreateFileW", GetLastError());
  }
  if (!state.entries->start()) return state.failedToWatch("ReadDirectoryChangesW", GetLastError());
  state.parent = std::make_unique<ChangeReader>(folder.parent_path(), FILE_NOTIFY_CHANGE_DIR_NAME);
  if (state.parent->valid()) state.parent->start();
  return std::nullopt;
}

std::variant<FolderEvents, std::string> FolderEventSource::wait() {
  return state_->waitOnce();
}

void FolderEventSource::stop() {
  SetEvent(state_->stopped.get());
}

}  // namespace kit::native
