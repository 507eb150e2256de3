#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "assets/identity.h"
#include "kit/core/memory_release.h"
#include "kit/core/metadata.h"
#include "kit/glfw/desktop_notice.h"
#include "kit/glfw/driver_defaults.h"
#include "kit/glfw/glfw_screen.h"
#include "kit/glfw/input_method.h"
#include "kit/glfw/no_opengl.h"
#include "kit/ui/png.h"
#include "startup.h"

int main() {
  // Before any thread starts: changing the environment races every reader of it.
  kit::shareOneHeap();
  kit::setDriverDefaults();
  kit::bypassInputMethods();
  dnslens::registerIdentity();
  // Decoded once, for the notices and the window, while the window's content is built.
  auto decoding =
      std::async(std::launch::async, [] { return kit::decodePng(kit::metadata().icon.content); });
  std::optional<kit::DesktopNotice> notice;  // made with the icon, before the scheduler starts
  dnslens::probeApp& app = dnslens::newProbeApp(
      {.notify = [&notice](dnslens::NoticeKind kind, const std::string& summary,
                           const std::string& body) {
        notice->show(static_cast<int>(kind), summary, body);
      }});
  std::optional<kit::RgbaImage> icon = decoding.get();
  notice.emplace(icon, dnslens::displayName);
  notice->setOnActivated([&app] { app.fapp.raiseWindow(); });
  // The first probe starts once the first frame is on the screen, the loop's first job: its
  // threads would otherwise compete with the window's start for the processor.
  app.fapp.post([&app] { std::thread([&app] { app.runLoop(); }).detach(); });
  const auto failure = kit::GlfwScreen(app.fapp, std::move(icon)).run();
  if (failure && failure->cause == kit::ScreenFailure::Cause::noOpenGl)
    kit::tellNoOpenGl(*notice, dnslens::displayName, failure->reason);
  app.fapp.preferences().save();
  notice->remove();
  // A probe may still be in flight on the scheduler thread: end without joining it or
  // running destructors it could race.
  std::fflush(nullptr);
  std::_Exit(failure ? EXIT_FAILURE : EXIT_SUCCESS);
}
