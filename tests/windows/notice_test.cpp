#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "assets/identity.h"
#include "kit/core/metadata.h"
#include "kit/glfw/desktop_notice.h"
#include "kit/ui/png.h"

namespace {

TEST(NativeNoticeTest, ShowsBalloonsFromOneIconAndRemovesIt) {
  // Wine keeps its notification area on the desktop of a display.
  if (!FindWindowW(L"Shell_TrayWnd", nullptr)) GTEST_SKIP() << "no notification area";
  dnslens::registerIdentity();
  kit::NativeNotice notice(kit::decodePng(kit::metadata().icon.content));
  EXPECT_TRUE(
      notice.show("The network answering DNS changed", "Now: AS64501 OTHER-NET, NL at 192.0.2.1"));
  // Longer than a balloon holds, and not ASCII: cut to fit, never past the buffer.
  EXPECT_TRUE(notice.show("The network answering DNS changed \u2014 " + std::string(100, 's'),
                          std::string(400, 'x') + "\u00e9"));
  notice.remove();
  notice.remove();  // once removed, nothing is left to remove
}

}  // namespace
