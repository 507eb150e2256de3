/*
 * Builds the path of an application's preference file under the user's configuration folder,
 * trying XDG_CONFIG_HOME, HOME, the password database and finally the current folder. It creates
 * nothing.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "kit/core/preference_file.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

fs::path passwdHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return {};
  }
  // pw_dir points into `buffer`; the returned path copies the text before the buffer goes.
  return found->pw_dir;
}

// The base folder for configuration; a relative XDG_CONFIG_HOME is ignored, as XDG asks.
fs::path configHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && fs::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  const fs::path base = home && *home ? fs::path(home) : passwdHome();
  if (!base.empty()) return base / ".config";
  std::error_code ec;
  // On failure this gives an empty path, which makes the preference path relative.
  return fs::current_path(ec);
}

}  // namespace

fs::path preferencesFile(std::string_view appId) {
  return configHome() / "corvane-kit" / appId / "preferences.json";
}

}  // namespace kit
