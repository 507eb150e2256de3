#include <windows.h>

#include <random>

#include "kit/files.h"
#include "kit/windows_handle.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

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

std::optional<std::string> writeNewFile(HANDLE file, std::string_view content) {
  if (auto err = writeAll(file, content)) return err;
  if (!FlushFileBuffers(file)) return windowsReason("FlushFileBuffers", GetLastError());
  return std::nullopt;
}

// A new file beside `file` under a name no other file has; CREATE_NEW makes it exclusive.
HANDLE createTemp(const fs::path& file, fs::path& temp) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = file.parent_path() / (tempNamePrefix(file) + std::to_string(random()));
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::optional<std::string> createFolders(const fs::path& dir) {
  fs::path partial = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    partial /= part;
    const DWORD attributes = GetFileAttributesW(partial.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (CreateDirectoryW(partial.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return windowsReason("CreateDirectoryW", error);
  }
  return std::nullopt;
}

FileRead readRegularFile(const fs::path& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FileUnreadable{"not a regular file"};
  }
  Handle h(CreateFileW(file.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileMissing{};
    return FileUnreadable{windowsReason("CreateFileW", error)};
  }
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return FileUnreadable{"not a regular file"};
  std::string content;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) {
      return FileUnreadable{windowsReason("ReadFile", GetLastError())};
    }
    if (n == 0) return content;
    content.append(buffer, n);
  }
}

std::optional<std::string> replaceFile(const fs::path& file, std::string_view content) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "not a regular file";
  }
  fs::path tempPath;
  Handle temp(createTemp(file, tempPath));
  if (!temp.valid()) return windowsReason("CreateFileW", GetLastError());
  auto err = writeNewFile(temp.get(), content);
  if (auto closeErr = temp.close(); !err) err = closeErr;
  if (!err && !MoveFileExW(tempPath.c_str(), file.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = windowsReason("MoveFileExW", GetLastError());
  }
  if (err) DeleteFileW(tempPath.c_str());
  return err;
}

}  // namespace kit
