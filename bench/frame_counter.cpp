// Counts the frames a GLFW program presents, and times its start-up, without changing it.
// Loaded with LD_PRELOAD, it stands in for a few GLFW and GL functions, calls the real ones
// and logs monotonic times (seconds):
// - DNSLENS_FRAME_LOG: one line per swap of the shown window (a swap while it is hidden
//   presents nothing);
// - DNSLENS_STARTUP_LOG: "event seconds" lines, each event once: "loaded" (every library
//   mapped, before main), "window system" (glfwInit returned), "window made", "context current",
//   "atlas built" (the first texture larger than a pixel goes up: the font atlas, built and in the
//   GL thread's hands), "read back" (the first frame drawn, as the program starts to read it
//   back for the window's background), "shown" (when the program shows a hidden window) and
//   "first frame".
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct GLFWwindow;
struct GLFWmonitor;

namespace {

using SwapBuffersFn = void (*)(GLFWwindow*);
using WindowAttribFn = int (*)(GLFWwindow*, int);
using CreateWindowFn = GLFWwindow* (*)(int, int, const char*, GLFWmonitor*, GLFWwindow*);
using WindowFn = void (*)(GLFWwindow*);
using TexImage2DFn = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using DlsymFn = void* (*)(void*, const char*);
using GetProcAddressFn = void* (*)(const unsigned char*);
constexpr int glfwVisible = 0x00020004;  // GLFW_VISIBLE

int openLog(const char* variable) {
  const char* path = std::getenv(variable);
  return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
}

// One write per line keeps lines whole; a failed write only loses a line.
void logNow(int fd, const char* event) {
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[80];
  const int size = std::snprintf(line, sizeof line, "%s%s%lld.%09ld\n", event, *event ? " " : "",
                                 static_cast<long long>(now.tv_sec), now.tv_nsec);
  [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<size_t>(size));
}

void recordFrame() {
  static const int fd = openLog("DNSLENS_FRAME_LOG");
  logNow(fd, "");
}

// Events of a start-up; each is logged the first time only.
enum class Event {
  loaded,
  windowSystem,
  windowMade,
  contextCurrent,
  atlasBuilt,
  readBack,
  shown,
  firstFrame,
  count
};

void record(Event event) {
  static const char* const names[] = {"loaded",          "window system", "window made",
                                      "context current", "atlas built",   "read back",
                                      "shown",           "first frame"};
  static bool seen[static_cast<int>(Event::count)] = {};
  static const int fd = openLog("DNSLENS_STARTUP_LOG");
  const int index = static_cast<int>(event);
  if (seen[index]) return;
  seen[index] = true;
  logNow(fd, names[index]);
}

int windowsMade = 0;

[[gnu::constructor]] void onLoad() {
  record(Event::loaded);
}

// The real dlsym: this library stands in for it too, below.
void* realDlsym(void* handle, const char* name) {
  static const auto real = [] {
    auto found = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
    return found ? found : reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
  }();
  return real(handle, name);
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(realDlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void glfwSwapBuffers(GLFWwindow* window) {
  static const auto real = next<SwapBuffersFn>("glfwSwapBuffers");
  static const auto attrib = next<WindowAttribFn>("glfwGetWindowAttrib");
  real(window);
  if (!attrib(window, glfwVisible)) return;
  recordFrame();
  record(Event::firstFrame);
}

GLFWwindow* glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                             GLFWwindow* share) {
  static const auto real = next<CreateWindowFn>("glfwCreateWindow");
  GLFWwindow* window = real(width, height, title, monitor, share);
  ++windowsMade;
  record(Event::windowMade);
  return window;
}

int glfwInit() {
  static const auto real = next<int (*)()>("glfwInit");
  const int up = real();
  record(Event::windowSystem);
  return up;
}

// GLFW makes the new window's context current for a moment while it makes the window: only
// the program's own call counts.
void glfwMakeContextCurrent(GLFWwindow* window) {
  static const auto real = next<WindowFn>("glfwMakeContextCurrent");
  real(window);
  if (window && windowsMade > 0) record(Event::contextCurrent);
}

void glfwShowWindow(GLFWwindow* window) {
  static const auto real = next<WindowFn>("glfwShowWindow");
  real(window);
  record(Event::shown);
}

void glTexImage2D(unsigned target, int level, int internalFormat, int width, int height, int border,
                  unsigned format, unsigned type, const void* pixels) {
  static const auto real = next<TexImage2DFn>("glTexImage2D");
  if (width > 1 || height > 1) record(Event::atlasBuilt);
  real(target, level, internalFormat, width, height, border, format, type, pixels);
}

void glReadPixels(int x, int y, int width, int height, unsigned format, unsigned type,
                  void* pixels) {
  static const auto real = next<ReadPixelsFn>("glReadPixels");
  record(Event::readBack);
  real(x, y, width, height, format, type, pixels);
}

// Dear ImGui's GL loader finds GL functions through glXGetProcAddressARB, which it takes from
// libGL with dlsym: both are stood in for, so that its texture uploads pass through the one
// above. Other lookups go on unchanged, except that RTLD_NEXT from another library would now
// look past this one; the program, GLFW and Mesa work unchanged under it.
// The loader's libGL need not be loaded globally: the real function is the one its dlsym found.
GetProcAddressFn realGetProcAddress = nullptr;

void* glXGetProcAddressARB(const unsigned char* name) {
  if (std::strcmp(reinterpret_cast<const char*>(name), "glTexImage2D") == 0)
    return reinterpret_cast<void*>(&glTexImage2D);
  return realGetProcAddress ? realGetProcAddress(name) : nullptr;
}

void* dlsym(void* __restrict handle, const char* __restrict name) noexcept {
  void* found = realDlsym(handle, name);
  if (!found || std::strcmp(name, "glXGetProcAddressARB") != 0) return found;
  realGetProcAddress = reinterpret_cast<GetProcAddressFn>(found);
  return reinterpret_cast<void*>(&glXGetProcAddressARB);
}

}  // extern "C"
