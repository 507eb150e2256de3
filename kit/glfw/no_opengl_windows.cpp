// On Windows, the message box the program shows before it ends.
#include <windows.h>

#include "kit/core/utf16_windows.h"
#include "kit/glfw/no_opengl.h"

namespace kit {

// A message box rather than a notice: a program whose window never opened has nothing else on
// the screen, and the box stays until it has been read.
void tellNoOpenGl(DesktopNotice&, const std::string& appName, const std::string& reason) {
  const std::string text = appName +
                           " cannot open its window: the display driver offers no OpenGL, which "
                           "the window is drawn with (" +
                           reason +
                           ").\n\nInstall the driver for this computer's graphics card, from its "
                           "maker or through Windows Update.";
  MessageBoxW(nullptr, toUtf16(text).value_or(L"").c_str(), toUtf16(appName).value_or(L"").c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace kit
