// clang-format off
#include <windows.h>
#include <initguid.h>  // defines FOLDERID_Profile here, so no uuid library is needed
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <system_error>

#include "kit/preferences.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

std::string reason(const char* call, DWORD error) {
  return std::string(call) + ": Windows error " + std::to_string(error);
}

// On success the call returns the length without the terminator; when the buffer is too small, it
// returns the size needed with it. With MAX_PATH at 260, a value of 259 characters returns 259 and
// is used, while one of 260 returns 261 and gives an empty path, as an unset variable does.
fs::path environmentPath(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? fs::path(value) : fs::path();
}

fs::path profileDir() {
  PWSTR dir = nullptr;
  fs::path found;
  // The path copies the string, so it stays valid after the shell's memory is freed below.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &dir))) found = dir;
  CoTaskMemFree(dir);  // owed whether the call succeeded or not
  return found.empty() ? environmentPath(L"USERPROFILE") : found;
}

std::optional<std::string> writeAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr)) {
      return reason("WriteFile", GetLastError());
    }
    // Moves past what was accepted, so a partial write continues from the first unwritten byte.
    // Empty content makes no call at all.
    content.remove_prefix(written);
  }
  return std::nullopt;
}

}  // namespace

fs::path preferencesFile(std::string_view appId) {
  fs::path base = profileDir();
  // Without any profile folder the file goes under the current directory, so the result is still
  // usable as a path.
  if (base.empty()) {
    std::error_code ec;
    base = fs::current_path(ec);
  }
  return base / "AppData" / "Roaming" / "corvane-kit" / appId / "preferences.json";
}

std::optional<std::string> createFolders(const fs::path& dir) {
  // Starts at the root, which is never created: for C:\a\b the loop handles C:\a, then C:\a\b.
  fs::path partial = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    partial /= part;
    const DWORD attributes = GetFileAttributesW(partial.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (CreateDirectoryW(partial.c_str(), nullptr)) continue;
    // Read before any other call can overwrite the thread's last error. A folder that appeared
    // since the attribute check is no failure.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return reason("CreateDirectoryW", error);
  }
  return std::nullopt;
}

std::optional<std::string> rewriteFile(const fs::path& file, std::string_view content) {
  // CREATE_ALWAYS truncates an existing file in place.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return reason("CreateFileW", GetLastError());
  auto err = writeAll(handle, content);
  // The flush must come before the handle is closed. It is skipped after a failed write, whose
  // error is kept over any later one.
  if (!err && !FlushFileBuffers(handle)) err = reason("FlushFileBuffers", GetLastError());
  if (!CloseHandle(handle) && !err) err = reason("CloseHandle", GetLastError());
  return err;
}

}  // namespace kit
