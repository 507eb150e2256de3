// On Linux, a desktop notice, waited for: the program ends right after it.
#include <chrono>

#include "kit/glfw/no_opengl.h"

namespace kit {
namespace {

// A running notification service takes a notice in milliseconds; one that has not by then
// (a session bus that hangs) is not going to before the program ends.
constexpr std::chrono::milliseconds deliveryLimit{5000};

}  // namespace

void tellNoOpenGl(DesktopNotice& notice, const std::string& appName, const std::string& reason) {
  notice.showWithin(appName + " cannot open its window",
                    "The display offers no OpenGL, which the window is drawn with (" + reason +
                        "). Install Mesa's OpenGL drivers (package libgl1-mesa-dri) or the "
                        "graphics card's own driver; a remote display needs its GLX extension.",
                    deliveryLimit);
}

}  // namespace kit
