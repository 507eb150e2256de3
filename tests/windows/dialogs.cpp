// Reads and presses the controls of another program's windows, as a user would, for the
// installer tests under Wine:
//   dnslens_dialogs list          every visible top-level window and its visible controls,
//                                 one per line: "window<TAB>handle<TAB>title", then
//                                 "control<TAB>handle<TAB>id<TAB>class<TAB>text", in UTF-8
//                                 with tabs, line ends and backslashes escaped as in C
//   dnslens_dialogs press HANDLE  a button, as a click on it reaches its dialog
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "kit/core/utf16_windows.h"

namespace {

// A window's text on one field of a line.
std::string textOf(HWND window) {
  wchar_t text[1024];
  int units = GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  std::string escaped;
  for (char c : kit::fromUtf16(text, static_cast<std::size_t>(units))) {
    switch (c) {
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string classOf(HWND window) {
  wchar_t name[256];
  int units = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return kit::fromUtf16(name, static_cast<std::size_t>(units));
}

unsigned long long handleOf(HWND window) {
  return reinterpret_cast<unsigned long long>(window);
}

BOOL CALLBACK listControl(HWND control, LPARAM) {
  if (IsWindowVisible(control)) {
    std::printf("control\t%llu\t%d\t%s\t%s\n", handleOf(control), GetDlgCtrlID(control),
                classOf(control).c_str(), textOf(control).c_str());
  }
  return TRUE;
}

BOOL CALLBACK listWindow(HWND window, LPARAM) {
  if (IsWindowVisible(window)) {
    std::printf("window\t%llu\t%s\n", handleOf(window), textOf(window).c_str());
    EnumChildWindows(window, listControl, 0);  // every descendant, pages' controls too
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "list" && argc == 2) {
    EnumWindows(listWindow, 0);
    return 0;
  }
  if (command == "press" && argc == 3) {
    auto button = reinterpret_cast<HWND>(std::strtoull(argv[2], nullptr, 10));
    if (!IsWindow(button)) {
      std::fprintf(stderr, "no window %s\n", argv[2]);
      return 1;
    }
    // Posted, not sent: the press may open a message box, which would hold a sender until
    // it closes.
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return 0;
  }
  std::fprintf(stderr, "usage: %s list | press HANDLE\n", argv[0]);
  return 2;
}
