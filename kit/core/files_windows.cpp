/*
 * Does file and folder work through Win32 calls and reports a failed call as a Failure with a kind
 * and a readable reason. A File owns one kernel handle until it is closed or destroyed, while
 * short-lived Handle objects serve questions about paths. Telling links from files takes two
 * routes: the reparse tag, then a comparison of the names the system gives the entry and its
 * folder. Replacing a file is a single write-through move, so the separate permission and
 * folder-sync steps do nothing here.
 */
#include <windows.h>

#include "kit/core/handle_windows.h"
#include "kit/core/native_files.h"

namespace kit {
namespace native {
namespace {

namespace fs = std::filesystem;

// A path whose folder is missing counts as missing, just like a missing file. A sharing violation
// gets its own kind, `busy`, since it can pass once the other program closes the file.
Failure failure(const char* call, DWORD error) {
  const auto kind =
      error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Failure::Kind::missing
      : error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS  ? Failure::Kind::exists
      : error == ERROR_SHARING_VIOLATION                             ? Failure::Kind::busy
                                                                     : Failure::Kind::other;
  return {kind, windowsReason(call, error)};
}

// The Win32 call is evaluated as the argument, so GetLastError still belongs to it here. Another
// API call in between could replace the value.
std::optional<Failure> failureUnless(BOOL done, const char* call) {
  if (done) return std::nullopt;
  return failure(call, GetLastError());
}

HANDLE handle(const File& file) {
  return reinterpret_cast<HANDLE>(file.get());
}

// CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, so a null test would miss it.
std::variant<File, Failure> opened(HANDLE h, const char* call) {
  if (h == INVALID_HANDLE_VALUE) return failure(call, GetLastError());
  return File(reinterpret_cast<std::intptr_t>(h));
}

// FILETIME counts 100 ns steps from 1601; the system clock counts from 1970.
std::chrono::system_clock::time_point timeOf(FILETIME time) {
  constexpr std::uint64_t stepsFrom1601To1970 = 116444736000000000ULL;
  // The two halves are joined by hand because FILETIME is only guaranteed the alignment of a
  // DWORD, not of a 64-bit integer.
  const std::uint64_t steps = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  // The subtraction is unsigned and wraps for times before 1970; the signed cast turns that into a
  // negative count. One step before 1970 gives -1, and 10000000 steps after it give one second.
  const auto since1970 = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(
      static_cast<std::int64_t>(steps - stepsFrom1601To1970));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

// The path the system itself gives the file a handle is open on, links followed.
std::variant<fs::path, Failure> finalPath(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // On success the call returns the length without the terminator; when the buffer is too small
    // it returns the size needed with it. That is why n < size means the path fits.
    const DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return failure("GetFinalPathNameByHandleW", GetLastError());
    if (n < path.size()) {
      path.resize(n);
      return fs::path(path);
    }
    // A 300-character path returns 301 on the first pass; with 301 characters of room the second
    // returns 300 and ends the loop. It loops rather than retrying once because a rename in
    // between can lengthen the path.
    path.resize(n);
  }
}

// A handle on whatever `path` names, links followed, that permits nothing but asking about it.
Handle openToAsk(const fs::path& path) {
  // Zero access rights and full sharing keep this from conflicting with other openers, even
  // createNew's unshared handle. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all.
  return Handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Wine shows a Unix symbolic link as the file it leads to, with no reparse point: such an entry
// leads elsewhere when the system's own name for the file is not its name in its folder.
// Comparing with the folder's own final name leaves links among the folders above out.
bool leadsElsewhere(const fs::path& path) {
  const Handle file = openToAsk(path);
  const Handle folder = openToAsk(path.parent_path());
  // Without both names there is nothing to compare, so the entry is taken for what it appears to
  // be.
  if (!file.valid() || !folder.valid()) return false;
  const auto fileName = finalPath(file.get());
  const auto folderName = finalPath(folder.get());
  if (!std::holds_alternative<fs::path>(fileName) || !std::holds_alternative<fs::path>(folderName))
    return false;
  // If the folder's final name ends in \real and the entry is a.txt, a final file name ending in
  // \real\a.txt means an ordinary file, while one ending in \other\b.txt means a link.
  const std::wstring own = (std::get<fs::path>(folderName) / path.filename()).wstring();
  const std::wstring finalName = std::get<fs::path>(fileName).wstring();
  // Ignores case, since the caller may spell the name differently from the system: A.TXT and a.txt
  // must not look like a link.
  return CompareStringOrdinal(own.c_str(), static_cast<int>(own.size()), finalName.c_str(),
                              static_cast<int>(finalName.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace

File::~File() {
  if (valid()) CloseHandle(handle(*this));
}

// Releases ownership first so the destructor does not close the handle again. The destructor
// discards errors; call this where they matter.
std::optional<Failure> File::close() {
  return failureUnless(CloseHandle(reinterpret_cast<HANDLE>(release())), "CloseHandle");
}

EntryKind kindOf(const fs::path& path) {
  // The search returns the entry's own data without following a link. dwReserved0 holds the
  // reparse tag only when the reparse attribute is set, so both are tested.
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return EntryKind::missing;
  FindClose(search);
  // Only symbolic links lead elsewhere; other reparse points (cloud placeholders) are the file.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      found.dwReserved0 == IO_REPARSE_TAG_SYMLINK) {
    return EntryKind::link;
  }
  // Tested after the link check because a symbolic link to a folder carries the directory
  // attribute as well.
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
  // Only entries that are not folders pay for the two extra opens. EntryKind::other is never
  // returned here.
  return leadsElsewhere(path) ? EntryKind::link : EntryKind::regularFile;
}

bool isFolder(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test alone would take a missing
  // path for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::variant<File, Failure> openForReading(const fs::path& file) {
  // Sharing with readers only: a writer that still has the file open makes the open fail, so a
  // half-written file is never taken for the writer's last word.
  return opened(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                "CreateFileW");
}

// CREATE_NEW fails with Kind::exists when the name is taken. Sharing nothing keeps other programs
// from reading or writing the file until this handle is closed.
std::variant<File, Failure> createNew(const fs::path& file) {
  return opened(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr),
                "CreateFileW");
}

std::variant<FileInfo, Failure> infoOf(const File& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle(file), &info)) {
    return failure("GetFileInformationByHandle", GetLastError());
  }
  // `permissions` is not filled in and keeps its default. Volume serial and file index together
  // identify the file; each 64-bit value is joined from two 32-bit halves, so a high half of 1
  // adds 4294967296.
  return FileInfo{
      .regular = GetFileType(handle(file)) == FILE_TYPE_DISK &&
                 !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY),
      .stamp =
          {
              .device = info.dwVolumeSerialNumber,
              .index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
              .size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
              .modified = timeOf(info.ftLastWriteTime),
          },
  };
}

// Success with zero bytes means end of file when `size` is not zero; fewer bytes than asked for is
// not an error.
std::variant<std::size_t, Failure> readSome(const File& file, char* buffer, std::size_t size) {
  DWORD n = 0;
  if (!ReadFile(handle(file), buffer, static_cast<DWORD>(size), &n, nullptr)) {
    return failure("ReadFile", GetLastError());
  }
  return std::size_t{n};
}

std::variant<std::size_t, Failure> writeSome(const File& file, std::string_view bytes) {
  DWORD n = 0;
  // WriteFile takes a 32-bit count. Of 5368709120 bytes at most 4294967295 go out in one call, and
  // the caller sends the rest from the returned count.
  const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  if (!WriteFile(handle(file), bytes.data(), size, &n, nullptr)) {
    return failure("WriteFile", GetLastError());
  }
  return std::size_t{n};
}

std::optional<Failure> sync(const File& file) {
  return failureUnless(FlushFileBuffers(handle(file)), "FlushFileBuffers");
}

// There are no mode bits to apply, so callers can make this call on either platform.
void setPermissions(const File&, std::uint32_t) {}

// Never returns true: the old file at `to` is replaced, not kept under `from`. Without
// MOVEFILE_REPLACE_EXISTING an existing `to` would make the move fail.
std::variant<bool, Failure> swapOrRename(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure("MoveFileExW", GetLastError());
  }
  return false;
}

// MOVEFILE_WRITE_THROUGH has made the rename durable already.
void syncFolder(const fs::path&) {}

std::optional<Failure> removeFile(const fs::path& file) {
  return failureUnless(DeleteFileW(file.c_str()), "DeleteFileW");
}

std::optional<Failure> hardLink(const fs::path& file, const fs::path& link) {
  // CreateHardLinkW takes the new name first, the reverse of this function's parameters.
  return failureUnless(CreateHardLinkW(link.c_str(), file.c_str(), nullptr), "CreateHardLinkW");
}

std::optional<Failure> makeFolder(const fs::path& folder) {
  return failureUnless(CreateDirectoryW(folder.c_str(), nullptr), "CreateDirectoryW");
}

std::variant<std::optional<fs::path>, Failure> linkTarget(const fs::path& link) {
  const Handle h = openToAsk(link);
  // Any failed open ends here with an empty optional, not a Failure; a Failure comes only from
  // finalPath.
  if (!h.valid()) return std::optional<fs::path>();  // a link that leads nowhere
  auto path = finalPath(h.get());
  if (auto* err = std::get_if<Failure>(&path)) return *err;
  return std::optional<fs::path>(std::get<fs::path>(path));
}

}  // namespace native

std::optional<std::string> checkWritable(const std::filesystem::path& file) {
  // Tests by really opening for writing, so the access rules, the read-only attribute and other
  // programs' share modes all have their say. OPEN_EXISTING neither creates nor truncates, and
  // full sharing tolerates files others have open.
  const Handle h(CreateFileW(file.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return windowsReason("CreateFileW for writing", GetLastError());
  return std::nullopt;
}

}  // namespace kit
