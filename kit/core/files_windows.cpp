#include <windows.h>

#include <random>

#include "kit/core/files.h"
#include "kit/core/handle_windows.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// FILETIME counts 100 ns steps from 1601; the system clock counts from 1970.
std::chrono::system_clock::time_point timeOf(FILETIME time) {
  constexpr std::uint64_t stepsFrom1601To1970 = 116444736000000000ULL;
  const std::uint64_t steps = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  const auto since1970 = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(
      static_cast<std::int64_t>(steps - stepsFrom1601To1970));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

std::variant<FileStamp, std::string> stampOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) {
    return windowsReason("GetFileInformationByHandle", GetLastError());
  }
  return FileStamp{
      .device = info.dwVolumeSerialNumber,
      .index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
      .size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
      .modified = timeOf(info.ftLastWriteTime),
  };
}

bool isFolder(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> readUpTo(HANDLE file, std::size_t limit, std::string& content) {
  char buffer[64 * 1024];
  while (content.size() <= limit) {
    const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - content.size()));
    DWORD n = 0;
    if (!ReadFile(file, buffer, wanted, &n, nullptr)) {
      return windowsReason("ReadFile", GetLastError());
    }
    if (n == 0) break;
    content.append(buffer, n);
  }
  return std::nullopt;
}

std::optional<std::string> writeAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr)) {
      return windowsReason("WriteFile", GetLastError());
    }
    content.remove_prefix(written);
  }
  return std::nullopt;
}

// A new file under the temporary-name template, its X's chosen at random; CREATE_NEW makes it
// exclusive.
HANDLE createTemp(const fs::path& target, fs::path& temp) {
  constexpr std::string_view letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  const std::string pattern = tempNameTemplate(target).filename().string();
  const std::size_t randomAt = pattern.size() - tempNameSuffixLength - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = pattern;
    for (std::size_t i = 0; i < 6; ++i) name[randomAt + i] = letters[pick(random)];
    temp = target.parent_path() / name;
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// The path the system itself gives the file a handle is open on, links followed.
std::variant<fs::path, std::string> finalPath(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return windowsReason("GetFinalPathNameByHandleW", GetLastError());
    if (n < path.size()) {
      path.resize(n);
      return fs::path(path);
    }
    path.resize(n);
  }
}

// Whether two paths name the same entry, the way the system compares names.
bool sameName(const fs::path& a, const fs::path& b) {
  const auto plain = [](const fs::path& path) {
    std::error_code ec;
    std::wstring text = fs::absolute(path, ec).wstring();
    if (text.starts_with(L"\\\\?\\")) text.erase(0, 4);
    return text;
  };
  const std::wstring first = plain(a);
  const std::wstring second = plain(b);
  return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::optional<std::string> createFolders(const fs::path& dir) {
  fs::path partial = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    partial /= part;
    if (isFolder(partial)) continue;
    if (CreateDirectoryW(partial.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return windowsReason("CreateDirectoryW", error);
  }
  return std::nullopt;
}

FileRead readRegularFile(const fs::path& file, std::size_t limit) {
  if (isFolder(file)) return FileUnreadable{"not a regular file"};
  // Sharing with readers only: a writer that still has the file open makes the open fail, so a
  // half-written file is never taken for the writer's last word.
  Handle h(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileMissing{};
    if (error == ERROR_SHARING_VIOLATION) return FileBusy{};
    return FileUnreadable{windowsReason("CreateFileW", error)};
  }
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return FileUnreadable{"not a regular file"};
  auto stamp = stampOf(h.get());
  if (auto* err = std::get_if<std::string>(&stamp)) return FileUnreadable{*err};
  FileContent content;
  content.stamp = std::get<FileStamp>(stamp);
  if (auto err = readUpTo(h.get(), limit, content.bytes)) return FileUnreadable{*err};
  if (content.bytes.size() > limit) {
    content.bytes.resize(limit);
    content.whole = false;
  }
  return content;
}

std::variant<WriteTarget, std::string> writeTarget(const fs::path& file) {
  Handle h(CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const DWORD attributes = GetFileAttributesW(file.c_str());
  const bool link =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // Nothing to follow: no file, or a link that leads nowhere.
  if (!h.valid()) return WriteTarget{file, link};
  auto target = finalPath(h.get());
  if (auto* err = std::get_if<std::string>(&target)) return *err;
  const fs::path& path = std::get<fs::path>(target);
  if (!link && sameName(file, path)) return WriteTarget{file, false};
  return WriteTarget{path, true};
}

std::optional<std::string> checkWritable(const fs::path& file) {
  Handle h(CreateFileW(file.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return windowsReason("CreateFileW for writing", GetLastError());
  return std::nullopt;
}

std::variant<StagedFile, std::string> StagedFile::create(const fs::path& target,
                                                         std::string_view content, std::uint32_t) {
  fs::path tempPath;
  Handle temp(createTemp(target, tempPath));
  if (!temp.valid()) return windowsReason("CreateFileW", GetLastError());
  StagedFile staged(target, tempPath, {});
  if (auto err = writeAll(temp.get(), content)) return *err;
  if (!FlushFileBuffers(temp.get())) return windowsReason("FlushFileBuffers", GetLastError());
  auto stamp = stampOf(temp.get());
  if (auto* err = std::get_if<std::string>(&stamp)) return *err;
  staged.stamp_ = std::get<FileStamp>(stamp);
  if (auto err = temp.close()) return *err;
  return staged;
}

std::optional<std::string> StagedFile::commit() {
  if (!MoveFileExW(temp_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return windowsReason("MoveFileExW", GetLastError());
  }
  temp_.clear();
  return std::nullopt;
}

std::optional<std::string> linkAs(const fs::path& file, const fs::path& copy) {
  if (!DeleteFileW(copy.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return windowsReason("DeleteFileW", GetLastError());
  }
  if (!CreateHardLinkW(copy.c_str(), file.c_str(), nullptr)) {
    return windowsReason("CreateHardLinkW", GetLastError());
  }
  return std::nullopt;
}

}  // namespace kit
