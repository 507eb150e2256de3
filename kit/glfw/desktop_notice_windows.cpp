// A balloon from an icon of the program's own in the notification area, which Windows 10 and
// later show as a toast. The icon stays until remove.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "kit/core/metadata.h"
#include "kit/core/mutex.h"
#include "kit/core/utf16_windows.h"
#include "kit/glfw/desktop_notice.h"

namespace kit {
namespace {

constexpr UINT iconId = 1;

// UTF-8 to UTF-16, cut to fit `units` with its NUL, never inside a surrogate pair. (The
// conversion writes nothing at all into a buffer too small for the whole text.)
void copyWide(const std::string& text, wchar_t* to, std::size_t units) {
  const std::wstring wide = toUtf16(text).value_or(std::wstring());
  std::size_t kept = std::min(wide.size(), units - 1);
  if (kept < wide.size() && kept > 0 && IS_HIGH_SURROGATE(wide[kept - 1])) --kept;
  std::copy_n(wide.begin(), kept, to);
  to[kept] = L'\0';
}

// The identity's PNG as an icon (Windows reads PNG icon images), else the stock one.
HICON programIcon() {
  auto& png = metadata().icon.content;
  HICON icon = CreateIconFromResourceEx(const_cast<unsigned char*>(png.data()),
                                        static_cast<DWORD>(png.size()), TRUE, 0x00030000, 0, 0,
                                        LR_DEFAULTCOLOR);
  return icon ? icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

}  // namespace

struct NativeNotice::System {
  Mutex mu;              // show on the notice's thread may meet remove at exit
  HWND owner = nullptr;  // a message-only window that names the icon to the shell
  HICON icon = nullptr;
  bool added = false;

  NOTIFYICONDATAW data() const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = iconId;
    return nid;
  }
};

// Windows reads the PNG itself, at the sizes it shows (programIcon).
NativeNotice::NativeNotice(const std::optional<RgbaImage>&) : system_(std::make_unique<System>()) {}

NativeNotice::~NativeNotice() {
  remove();
}

bool NativeNotice::show(const std::string& summary, const std::string& body) {
  System& p = *system_;
  MutexLock lock(p.mu);
  if (!p.owner) {
    p.owner =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    p.icon = programIcon();
  }
  if (!p.owner) return false;
  NOTIFYICONDATAW nid = p.data();
  nid.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  nid.hIcon = p.icon;
  copyWide(metadata().name, nid.szTip, ARRAYSIZE(nid.szTip));
  copyWide(summary, nid.szInfoTitle, ARRAYSIZE(nid.szInfoTitle));
  copyWide(body, nid.szInfo, ARRAYSIZE(nid.szInfo));
  nid.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  nid.hBalloonIcon = p.icon;
  if (!p.added) {
    p.added = Shell_NotifyIconW(NIM_ADD, &nid);
    return p.added;
  }
  return Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void NativeNotice::remove() {
  System& p = *system_;
  MutexLock lock(p.mu);
  if (!p.added) return;
  NOTIFYICONDATAW nid = p.data();
  Shell_NotifyIconW(NIM_DELETE, &nid);
  p.added = false;
}

}  // namespace kit
