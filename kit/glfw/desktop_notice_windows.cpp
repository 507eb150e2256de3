// A balloon from an icon of the program's own in the notification area, which Windows 10 and
// later show as a toast. The icon stays until remove. Its owner, a hidden window, lives on a
// thread of its own that pumps its messages: the shell tells it there of clicks on the icon or
// the balloon, and of a restart of the notification area, which takes every icon with it.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "kit/core/metadata.h"
#include "kit/core/mutex.h"
#include "kit/core/utf16_windows.h"
#include "kit/glfw/desktop_notice.h"

namespace kit {
namespace {

constexpr UINT iconId = 1;
// What the shell sends the owner about the icon, the mouse message in lParam's low word.
constexpr UINT iconMessage = WM_APP + 1;
// show and remove, carried over to the owner's thread.
constexpr UINT showMessage = WM_APP + 2;
constexpr UINT removeMessage = WM_APP + 3;
constexpr wchar_t ownerClass[] = L"kit.DesktopNoticeOwner";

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

struct Balloon {
  const std::string& summary;
  const std::string& body;
};

}  // namespace

struct NativeNotice::System {
  std::string displayName;
  std::function<void()> activated;  // set before the owner's thread starts
  // Sent to every top-level window when the notification area starts (again).
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

  // The owner's thread's own.
  HICON icon = nullptr;
  bool added = false;
  NOTIFYICONDATAW shown{};  // the icon as last shown, to add again after a restart

  Mutex mu;  // show on the notice's thread may meet remove and the end at exit
  HWND owner GUARDED_BY(mu) = nullptr;
  std::thread pump GUARDED_BY(mu);

  // The owner, made with its thread the first time; null when it cannot be.
  HWND ownerWindow() {
    MutexLock lock(mu);
    if (!owner && !pump.joinable()) {
      std::promise<HWND> made;
      std::future<HWND> ready = made.get_future();
      pump = std::thread([this, made = std::move(made)]() mutable { run(std::move(made)); });
      owner = ready.get();
    }
    return owner;
  }
  HWND existingOwner() {
    MutexLock lock(mu);
    return owner;
  }

  // The owner's thread: makes the window and pumps its messages until it is destroyed.
  void run(std::promise<HWND> made) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = ownerClass;
    RegisterClassExW(&cls);  // fails harmlessly when an earlier notice registered it
    // A top-level window, never shown: message-only windows miss the shell's broadcast.
    HWND w = CreateWindowExW(0, ownerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             cls.hInstance, this);
    if (w) {
      // An elevated program still hears the shell, which runs unelevated.
      ChangeWindowMessageFilterEx(w, taskbarCreated, MSGFLT_ALLOW, nullptr);
      ChangeWindowMessageFilterEx(w, iconMessage, MSGFLT_ALLOW, nullptr);
    }
    made.set_value(w);
    if (!w) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }

  static LRESULT CALLBACK procedure(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<System*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self) {
      if (const std::optional<LRESULT> result = self->handle(w, message, lParam)) return *result;
    }
    return DefWindowProcW(w, message, wParam, lParam);
  }

  // The result of a message of the notice's own, or none for the default handling.
  std::optional<LRESULT> handle(HWND w, UINT message, LPARAM lParam) {
    if (message == showMessage) return showBalloon(w, *reinterpret_cast<const Balloon*>(lParam));
    if (message == removeMessage) {
      removeIcon();
    } else if (message == iconMessage) {
      clicked(LOWORD(lParam));
    } else if (message == taskbarCreated) {
      addAgain();
    } else if (message == WM_DESTROY) {
      removeIcon();
      PostQuitMessage(0);
    } else {
      return std::nullopt;
    }
    return 0;
  }

  bool showBalloon(HWND w, const Balloon& balloon) {
    if (!icon) icon = programIcon();
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = w;
    nid.uID = iconId;
    nid.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_INFO;
    nid.uCallbackMessage = iconMessage;
    nid.hIcon = icon;
    copyWide(displayName, nid.szTip, ARRAYSIZE(nid.szTip));
    copyWide(balloon.summary, nid.szInfoTitle, ARRAYSIZE(nid.szInfoTitle));
    copyWide(balloon.body, nid.szInfo, ARRAYSIZE(nid.szInfo));
    nid.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    nid.hBalloonIcon = icon;
    const bool done = Shell_NotifyIconW(added ? NIM_MODIFY : NIM_ADD, &nid);
    if (done) {
      added = true;
      shown = nid;
    }
    return done;
  }

  // The icon as it was, without its balloon: that one was seen, or lost with the shell.
  void addAgain() {
    if (!added) return;
    NOTIFYICONDATAW nid = shown;
    nid.uFlags &= ~NIF_INFO;
    added = Shell_NotifyIconW(NIM_ADD, &nid);
  }

  void removeIcon() {
    if (!added) return;
    Shell_NotifyIconW(NIM_DELETE, &shown);
    added = false;
  }

  void clicked(UINT mouseMessage) {
    if ((mouseMessage == WM_LBUTTONUP || mouseMessage == NIN_BALLOONUSERCLICK) && activated)
      activated();
  }
};

NativeNotice::NativeNotice(std::string displayName) : system_(std::make_unique<System>()) {
  // Windows reads the PNG itself, at the sizes it shows (programIcon).
  system_->displayName = std::move(displayName);
}

NativeNotice::~NativeNotice() {
  System& p = *system_;
  MutexLock lock(p.mu);
  // Destroying the owner takes the icon away and ends its thread.
  if (p.owner) PostMessageW(p.owner, WM_CLOSE, 0, 0);
  if (p.pump.joinable()) p.pump.join();
}

void NativeNotice::setOnActivated(std::function<void()> activated) {
  system_->activated = std::move(activated);
}

// The tag names nothing here: every show raises a balloon of its own from the one icon.
bool NativeNotice::show(int, const std::string& summary, const std::string& body) {
  HWND owner = system_->ownerWindow();
  if (!owner) return false;
  const Balloon balloon{summary, body};
  return SendMessageW(owner, showMessage, 0, reinterpret_cast<LPARAM>(&balloon)) != 0;
}

void NativeNotice::remove() {
  if (HWND owner = system_->existingOwner()) SendMessageW(owner, removeMessage, 0, 0);
}

}  // namespace kit
