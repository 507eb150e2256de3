#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "assets/identity.h"
#include "kit/core/metadata.h"
#include "kit/glfw/desktop_notice.h"
#include "kit/ui/png.h"
#include "probe/resolver.h"
#include "probe/txt_query.h"

namespace {

using namespace std::chrono_literals;

// The test prefix has no network: a name under .invalid fails, as any unanswered one does.
TEST(TxtLookupTest, AFailedQueryIsAReasonAndNoText) {
  const dnslens::TxtLookup got = dnslens::lookupTxt("nothing.invalid", kit::Deadline::after(30s));
  ASSERT_TRUE(got.err);
  EXPECT_FALSE(got.err->empty());
  EXPECT_TRUE(got.texts.empty());

  const auto expired = dnslens::lookupTxt("nothing.invalid", kit::Deadline::after(-1s));
  EXPECT_EQ(expired.err, dnslens::reasonTimeout);
}

TEST(DesktopNoticeTest, ShowsBalloonsFromOneIconAndRemovesIt) {
  // Wine keeps its notification area on the desktop of a display.
  if (!FindWindowW(L"Shell_TrayWnd", nullptr)) GTEST_SKIP() << "no notification area";
  dnslens::registerIdentity();
  kit::DesktopNotice notice(kit::decodePng(kit::metadata().icon.content));
  EXPECT_TRUE(notice.show("DNS resolver changed", "Now: AS64501 OTHER-NET, NL at 192.0.2.1"));
  // Longer than a balloon holds, and not ASCII: cut to fit, never past the buffer.
  EXPECT_TRUE(notice.show("DNS resolver changed \u2014 " + std::string(100, 's'),
                          std::string(400, 'x') + "\u00e9"));
  notice.remove();
  notice.remove();  // once removed, nothing is left to remove
}

}  // namespace
