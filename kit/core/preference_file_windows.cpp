// clang-format off
#include <windows.h>
#include <initguid.h>  // defines FOLDERID_Profile here, so no uuid library is needed
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <system_error>

#include "kit/core/preference_file.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

fs::path environmentPath(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? fs::path(value) : fs::path();
}

fs::path profileDir() {
  PWSTR dir = nullptr;
  fs::path found;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &dir))) found = dir;
  CoTaskMemFree(dir);  // owed whether the call succeeded or not
  return found.empty() ? environmentPath(L"USERPROFILE") : found;
}

}  // namespace

fs::path preferencesFile(std::string_view appId) {
  fs::path base = profileDir();
  if (base.empty()) {
    std::error_code ec;
    base = fs::current_path(ec);
  }
  return base / "AppData" / "Roaming" / "corvane-kit" / appId / "preferences.json";
}

}  // namespace kit
