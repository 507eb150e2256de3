// The event loop over GLFW and OpenGL 3: it sleeps in glfwWaitEvents, draws a few frames after
// each event or job and keeps drawing only while an animation runs, so an idle window renders
// nothing.
#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "kit/application.h"
#include "kit/graphics_env.h"
#include "kit/native_window.h"
#include "kit/surface.h"

namespace kit {
namespace {

// Input needs a second frame to show what the handlers it ran changed; a job's change shows
// in the next frame.
constexpr int framesAfterInput = 2;
constexpr int framesAfterJob = 1;
// Animations run at about 60 frames a second, whatever the display's refresh.
constexpr double animationFrameSeconds = 1.0 / 60;

struct LoopState {
  bool changed = true;
  int minWidth = 0;  // the size limits last given to the window system
  int minHeight = 0;
};

LoopState& stateOf(GLFWwindow* w) {
  return *static_cast<LoopState*>(glfwGetWindowUserPointer(w));
}

// Installed before ImGui's own callbacks, which chain to these.
void markChanged(GLFWwindow* w) {
  stateOf(w).changed = true;
}

void installChangeCallbacks(GLFWwindow* w) {
  glfwSetCursorPosCallback(w, [](GLFWwindow* win, double, double) { markChanged(win); });
  glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int, int, int) { markChanged(win); });
  glfwSetScrollCallback(w, [](GLFWwindow* win, double, double) { markChanged(win); });
  glfwSetKeyCallback(w, [](GLFWwindow* win, int, int, int, int) { markChanged(win); });
  glfwSetCharCallback(w, [](GLFWwindow* win, unsigned int) { markChanged(win); });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int) { markChanged(win); });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int) { markChanged(win); });
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int, int) { markChanged(win); });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) { markChanged(win); });
}

GLFWwindow* openWindow(const Window& window) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  const ImVec2 size = window.size();
  return glfwCreateWindow(static_cast<int>(size.x), static_cast<int>(size.y),
                          window.title().c_str(), nullptr, nullptr);
}

// Grows the window when its content no longer fits and keeps the minimum size in step.
void fitToContent(GLFWwindow* w, const Surface& surface, const Window& window) {
  LoopState& state = stateOf(w);
  int width = 0, height = 0;
  glfwGetWindowSize(w, &width, &height);
  const ImVec2 min = surface.minimumSize(window, static_cast<float>(width));
  const int minWidth = static_cast<int>(std::ceil(min.x));
  const int minHeight = static_cast<int>(std::ceil(min.y));
  if (minWidth != state.minWidth || minHeight != state.minHeight) {
    // Each change is a request to the window system: only when the content's size changed.
    glfwSetWindowSizeLimits(w, minWidth, minHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
    state.minWidth = minWidth;
    state.minHeight = minHeight;
  }
  if (width < minWidth || height < minHeight) {
    glfwSetWindowSize(w, std::max(width, minWidth), std::max(height, minHeight));
  }
}

// The scale of the monitor the window will most likely open on.
float primaryMonitorScale() {
  float scale = 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
    glfwGetMonitorContentScale(monitor, &scale, nullptr);
  return scale;
}

// The atlas as a one-channel texture, white with its coverage as alpha: a quarter of the RGBA
// copy ImGui's renderer would make. The atlas's own pixels are freed once uploaded.
void uploadFontTexture(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
  atlas.ClearTexData();
}

// ImGui's renderer makes its shaders and its font texture, from an RGBA copy of the atlas, in
// one step. It makes them from a one-pixel stand-in atlas, whose texture is dropped at once,
// and the real atlas goes up as one channel. Before the window shows, so that its first
// frame waits for neither.
void createRendererObjects(ImGuiIO& io) {
  ImFontAtlas* atlas = io.Fonts;
  ImFontAtlas standIn;
  standIn.TexPixelsRGBA32 = static_cast<unsigned int*>(ImGui::MemAlloc(sizeof(unsigned int)));
  *standIn.TexPixelsRGBA32 = 0;
  standIn.TexWidth = standIn.TexHeight = 1;
  io.Fonts = &standIn;
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts = atlas;
  uploadFontTexture(*atlas);
  returnFreedMemory();  // what rasterising the atlas left behind, on its thread's heap too
}

// Draws one frame; true when an animation wants another.
bool render(GLFWwindow* w, Surface& surface, const Window& window, float delta) {
  int fbWidth = 0, fbHeight = 0;
  glfwGetFramebufferSize(w, &fbWidth, &fbHeight);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  const bool animating =
      surface.frame(window, {static_cast<float>(fbWidth), static_cast<float>(fbHeight)}, delta);
  glViewport(0, 0, fbWidth, fbHeight);
  const auto bg = surface.ctx().rgba("background");
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(w);
  return animating;
}

}  // namespace

bool Application::run() {
  if (!window_ || !window_->content()) return false;
  keepDriverCachesOffDisk();
  glfwSetErrorCallback(
      [](int, const char* what) { std::fprintf(stderr, "kit: GLFW: %s\n", what); });
  if (!glfwInit()) {
    std::fputs("kit: cannot initialise the window system (is DISPLAY set?)\n", stderr);
    return false;
  }
  // The fonts are rasterised while the window system opens the window and its GL context.
  // No ImGui context exists until the atlas is done, so the two threads share nothing.
  auto rasterising =
      std::async(std::launch::async, [scale = primaryMonitorScale()] { return Fonts(scale); });
  GLFWwindow* w = openWindow(*window_);
  if (!w) {
    std::fputs("kit: cannot open a window with OpenGL 3.3\n", stderr);
    return false;
  }
  LoopState state;
  glfwSetWindowUserPointer(w, &state);
  installChangeCallbacks(w);
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);

  float scale = 1;
  glfwGetWindowContentScale(w, &scale, nullptr);
  Fonts fonts = rasterising.get();
  if (fonts.scale() != scale) fonts = Fonts(scale);
  Surface surface(settings_.theme(), std::move(fonts));
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  createRendererObjects(surface.io());
  looping_ = true;
  fitToContent(w, surface, *window_);
  setMapBackground(w, surface.ctx().rgba("background"));
  glfwShowWindow(w);

  int framesLeft = framesAfterInput;
  bool animating = false;
  auto last = std::chrono::steady_clock::now();
  while (!glfwWindowShouldClose(w)) {
    if (framesLeft > 0)
      glfwPollEvents();
    else if (animating)
      glfwWaitEventsTimeout(animationFrameSeconds);
    else
      glfwWaitEvents();
    if (jobs_.runPending() > 0) framesLeft = std::max(framesLeft, framesAfterJob);
    if (state.changed) framesLeft = framesAfterInput;
    if (animating) framesLeft = std::max(framesLeft, 1);
    state.changed = false;
    if (framesLeft == 0) continue;
    const auto now = std::chrono::steady_clock::now();
    animating = render(w, surface, *window_, std::chrono::duration<float>(now - last).count());
    last = now;
    fitToContent(w, surface, *window_);
    --framesLeft;
  }
  window_->closed();
  // The process ends right after this; hiding is enough and leaves GLFW valid for any
  // thread that still wakes the loop.
  glfwHideWindow(w);
  return true;
}

}  // namespace kit
