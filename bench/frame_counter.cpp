// Counts the frames a GLFW program presents without changing it. Loaded with LD_PRELOAD, it
// stands in for glfwSwapBuffers: it calls GLFW's own function, then, when the window is shown
// (a swap while it is hidden presents nothing), appends the monotonic time of the swap
// (seconds, one line each) to the file named by DNSLENS_FRAME_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct GLFWwindow;

namespace {

using SwapBuffersFn = void (*)(GLFWwindow*);
using WindowAttribFn = int (*)(GLFWwindow*, int);
constexpr int glfwVisible = 0x00020004;  // GLFW_VISIBLE

int frameLog() {
  static const int fd = [] {
    const char* path = std::getenv("DNSLENS_FRAME_LOG");
    return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

void recordFrame() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[40];
  const int size = std::snprintf(line, sizeof line, "%lld.%09ld\n",
                                 static_cast<long long>(now.tv_sec), now.tv_nsec);
  if (frameLog() >= 0) {
    // One write per line keeps lines whole; a failed write only loses a count.
    [[maybe_unused]] const ssize_t written = write(frameLog(), line, static_cast<size_t>(size));
  }
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
  static const auto real = reinterpret_cast<SwapBuffersFn>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
  static const auto attrib =
      reinterpret_cast<WindowAttribFn>(dlsym(RTLD_NEXT, "glfwGetWindowAttrib"));
  real(window);
  if (attrib(window, glfwVisible)) recordFrame();
}
