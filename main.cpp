#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "assets/identity.h"
#include "kit/core/metadata.h"
#include "kit/glfw/desktop_notice.h"
#include "kit/glfw/driver_cache.h"
#include "kit/glfw/glfw_screen.h"
#include "kit/ui/png.h"
#include "startup.h"

namespace {

struct Built {
  dnslens::probeApp* app;
  std::optional<kit::RgbaImage> icon;  // decoded once, for the notices and the window
};

// The icon, the notice and the application with its window, not yet shown. The notice is
// made before anything can notify: the probes start only once this returns.
Built build(std::optional<kit::DesktopNotice>& notice) {
  std::optional<kit::RgbaImage> icon = kit::decodePng(kit::metadata().icon.content);
  notice.emplace(icon);
  dnslens::probeApp& app = dnslens::newProbeApp(
      {.notify = [&notice](const std::string& summary, const std::string& body) {
        notice->show(summary, body);
      }});
  return {&app, std::move(icon)};
}

}  // namespace

int main() {
  // Before any thread starts: changing the environment races every reader of it.
  kit::keepDriverCachesOffDisk();
  dnslens::registerIdentity();
  std::optional<kit::DesktopNotice> notice;
  // Built on a worker while this thread starts the window system, which must be this one.
  auto building = std::async(std::launch::async, [&notice] { return build(notice); });
  kit::startWindowSystem();
  Built built = building.get();
  dnslens::probeApp& app = *built.app;
  std::thread([&app] { app.runLoop(); }).detach();
  const bool shown = kit::GlfwScreen(app.fapp, std::move(built.icon)).run();
  app.fapp.preferences().save();
  notice->remove();
  // A probe may still be in flight on the scheduler thread: end without joining it or
  // running destructors it could race.
  std::fflush(nullptr);
  std::_Exit(shown ? EXIT_SUCCESS : EXIT_FAILURE);
}
