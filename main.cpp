#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "assets/identity.h"
#include "kit/core/memory_release.h"
#include "kit/glfw/desktop_notice.h"
#include "kit/glfw/driver_defaults.h"
#include "kit/glfw/glfw_screen.h"
#include "kit/glfw/input_method.h"
#include "kit/glfw/no_opengl.h"
#include "startup.h"

int main() {
  // Before any thread starts: changing the environment races every reader of it.
  kit::shareOneHeap();
  kit::setDriverDefaults();
  kit::bypassInputMethods();
  dnslens::registerIdentity();
  std::optional<kit::DesktopNotice> notice;  // made before the scheduler starts
  dnslens::probeApp& app = dnslens::newProbeApp(
      {.notify = [&notice](dnslens::NoticeKind kind, const std::string& summary,
                           const std::string& body) {
        notice->show(static_cast<int>(kind), summary, body);
      }});
  notice.emplace(dnslens::displayName);
  notice->setOnActivated([&app] { app.fapp.raiseWindow(); });
  // The first probe starts once the first frame is on the screen, the loop's first job: its
  // threads would otherwise compete with the window's start for the processor.
  app.fapp.post([&app] { std::thread([&app] { app.runLoop(); }).detach(); });
  const auto failure = kit::GlfwScreen(app.fapp).run();
  if (failure && failure->cause == kit::ScreenFailure::Cause::noOpenGl)
    kit::tellNoOpenGl(*notice, dnslens::displayName, failure->reason);
  app.fapp.preferences().save();
  notice->remove();
  // A probe may still be in flight on the scheduler thread: end without joining it or
  // running destructors it could race.
  std::fflush(nullptr);
  std::_Exit(failure ? EXIT_FAILURE : EXIT_SUCCESS);
}
