#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/headless.h"
#include "kit/ui/widgets.h"
#include "test_application.h"

namespace {

// The text on the Windows clipboard, as a plain edit control or Notepad would paste it.
std::optional<std::wstring> clipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST(ClipboardTest, CtrlCPutsCrlfLineEndsOnTheClipboard) {
  TestApplication app;
  kit::Window& window = app->newWindow("test");
  window.setContent(std::make_shared<kit::Label>("report"));
  std::string copy;
  window.setOnCopy([&copy] { return copy; });
  kit::HeadlessScreen screen(*app);
  screen.frame();
  const struct {
    std::string copied;
    std::wstring pasted;
  } cases[] = {
      {"Effective upstream resolver: 192.0.2.1\nOperator: AS64500\n",
       L"Effective upstream resolver: 192.0.2.1\r\nOperator: AS64500\r\n"},
      {"one line", L"one line"},
      {"already\r\nCRLF\n\n\u2192 end", L"already\r\nCRLF\r\n\r\n\u2192 end"},
  };
  for (const auto& c : cases) {
    copy = c.copied;
    screen.press(ImGuiKey_C, {.ctrl = true});
    EXPECT_EQ(clipboardText(), c.pasted) << c.copied;
  }
}

}  // namespace
