#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "assets/identity.h"
#include "kit/glfw/desktop_notice.h"
#include "test_application.h"

namespace {

// Wine keeps its notification area on the desktop of a display.
bool noNotificationArea() {
  return FindWindowW(L"Shell_TrayWnd", nullptr) == nullptr;
}

// The hidden window that owns a notice's icon; one notice at a time in these tests.
HWND noticeOwner() {
  return FindWindowW(L"kit.DesktopNoticeOwner", nullptr);
}

// Whether the notification area holds the notice's icon: it modifies only icons it has.
bool iconShown(HWND owner) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = 1;
  return Shell_NotifyIconW(NIM_MODIFY, &nid);
}

TEST(NativeNoticeTest, ShowsBalloonsFromOneIconAndRemovesIt) {
  if (noNotificationArea()) GTEST_SKIP() << "no notification area";
  dnslens::registerIdentity();
  kit::NativeNotice notice(dnslens::displayName);
  EXPECT_TRUE(notice.show(0, "The network answering DNS changed",
                          "Now: AS64501 OTHER-NET, NL at 192.0.2.1"));
  // Longer than a balloon holds, and not ASCII: cut to fit, never past the buffer.
  EXPECT_TRUE(notice.show(0, "The network answering DNS changed \u2014 " + std::string(100, 's'),
                          std::string(400, 'x') + "\u00e9"));
  const HWND owner = noticeOwner();
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(iconShown(owner));
  notice.remove();
  EXPECT_FALSE(iconShown(owner));
  notice.remove();  // once removed, nothing is left to remove
}

// A restarted Explorer starts with an empty notification area and tells every top-level
// window so; the notice adds its icon again, so that later notices are seen.
TEST(NativeNoticeTest, TheIconComesBackWhenTheNotificationAreaStartsAgain) {
  if (noNotificationArea()) GTEST_SKIP() << "no notification area";
  dnslens::registerIdentity();
  kit::NativeNotice notice(dnslens::displayName);
  ASSERT_TRUE(notice.show(0, "The network answering DNS changed", "Now: AS64501 OTHER-NET"));
  const HWND owner = noticeOwner();
  ASSERT_NE(owner, nullptr);

  NOTIFYICONDATAW lost{};
  lost.cbSize = sizeof lost;
  lost.hWnd = owner;
  lost.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
  ASSERT_FALSE(iconShown(owner));
  SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0,
                      SMTO_ABORTIFHUNG, 10000, nullptr);
  EXPECT_TRUE(iconShown(owner));
  EXPECT_TRUE(notice.show(0, "The network answering DNS changed", "Now: AS64502 THIRD-NET"));
}

// What the shell sends the icon's owner: the message the notice asked for (WM_APP + 1) with
// the mouse or balloon event in lParam. A click on the icon or on its balloon brings the
// window forward, on the UI thread; other events do not.
TEST(NativeNoticeTest, AClickOnTheIconOrItsBalloonRaisesTheWindow) {
  TestApplication app;
  bool raised = false;
  app->newWindow("test").setRaiser([&raised] { raised = true; });
  kit::NativeNotice notice("Corvane DNS Lens");
  notice.setOnActivated([&app] { app->raiseWindow(); });
  notice.show(0, "The network answering DNS changed", "Now: AS64501 OTHER-NET");
  const HWND owner = noticeOwner();
  ASSERT_NE(owner, nullptr);
  const struct {
    UINT event;
    bool raises;
  } cases[] = {
      {WM_LBUTTONUP, true},     {NIN_BALLOONUSERCLICK, true}, {WM_MOUSEMOVE, false},
      {WM_RBUTTONUP, false},    {WM_LBUTTONDOWN, false},      {NIN_BALLOONTIMEOUT, false},
      {NIN_BALLOONHIDE, false},
  };
  for (const auto& c : cases) {
    raised = false;
    SendMessageW(owner, WM_APP + 1, 1, c.event);
    EXPECT_FALSE(raised) << "only on the UI thread, after the click: " << c.event;
    app->jobs().runPending();
    EXPECT_EQ(raised, c.raises) << c.event;
  }
}

}  // namespace
