// The event loop over GLFW and OpenGL 3: it sleeps in glfwWaitEvents, draws a few frames after
// each event or job and keeps drawing only while an animation runs, so an idle window renders
// nothing.
#include "kit/glfw/glfw_screen.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <future>

#include "kit/core/memory_release.h"
#include "kit/glfw/map_background.h"
#include "kit/glfw/window_identity.h"
#include "kit/ui/key_queue.h"
#include "kit/ui/surface.h"

// OpenGL 3.3 names that the GL 1.1 header of Windows lacks; the values are fixed by the API.
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

namespace kit {
namespace {

// Input needs a second frame to show what the handlers it ran changed; a job's change shows
// in the next frame.
constexpr int framesAfterInput = 2;
constexpr int framesAfterJob = 1;
// Animations run at about 60 frames a second, whatever the display's refresh.
constexpr double animationFrameSeconds = 1.0 / 60;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// ImGui's modifier flags follow from these keys, as its GLFW backend derives them.
constexpr ModifierKeys glfwModifiers{{GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL},
                                     {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT},
                                     {GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT},
                                     {GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER}};

struct LoopState {
  Window* window = nullptr;
  bool changed = true;
  KeyQueue keys{glfwModifiers};
  Size maxViewport;  // pixels, from the GL driver
  Size minimum;      // the size limits last given to the window system
  Size maximum;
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
  glfwSetCharCallback(w, [](GLFWwindow* win, unsigned int) { markChanged(win); });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int) { markChanged(win); });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int focused) {
    markChanged(win);
    stateOf(win).window->setFocused(focused == GLFW_TRUE);
  });
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int, int) { markChanged(win); });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) { markChanged(win); });
}

// Keys go through the loop's queue, in place of ImGui's backend, which sets them as they come
// and so loses a tap between two frames. After the backend has installed its callbacks.
void takeKeys(GLFWwindow* w, Surface& surface) {
  glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int, int action, int) {
    markChanged(win);  // also for a repeat: ImGui repeats a held key only while frames come
    if (action != GLFW_REPEAT) stateOf(win).keys.add(key, action == GLFW_PRESS);
  });
  surface.mapShortcutKey(ShortcutKey::f5, GLFW_KEY_F5);
  surface.mapShortcutKey(ShortcutKey::r, GLFW_KEY_R);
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

Size windowSize(GLFWwindow* w) {
  Size size;
  glfwGetWindowSize(w, &size.width, &size.height);
  return size;
}

Size framebufferSize(GLFWwindow* w) {
  Size size;
  glfwGetFramebufferSize(w, &size.width, &size.height);
  return size;
}

bool exceeds(Size size, Size limit) {
  return size.width > limit.width || size.height > limit.height;
}

// The largest window, in screen coordinates, whose framebuffer the GL driver can draw into:
// beyond its maximum viewport the driver fails, at worst by crashing.
Size largestDrawable(GLFWwindow* w) {
  const Size window = windowSize(w), pixels = framebufferSize(w);
  const Size viewport = stateOf(w).maxViewport;
  if (window.width <= 0 || pixels.width <= 0) return viewport;
  const double ratio = static_cast<double>(pixels.width) / window.width;
  return {static_cast<int>(viewport.width / ratio), static_cast<int>(viewport.height / ratio)};
}

// The box around every monitor: a larger window shows nothing more, yet its framebuffer
// still costs memory (a gigabyte at the usual maximum viewport). Unbounded without monitors.
Size desktopSize() {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  if (count == 0) return {INT_MAX, INT_MAX};
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (int i = 0; i < count; ++i) {
    int x = 0, y = 0;
    glfwGetMonitorPos(monitors[i], &x, &y);
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (!mode) continue;
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + mode->width);
    bottom = std::max(bottom, y + mode->height);
  }
  if (right <= left || bottom <= top) return {INT_MAX, INT_MAX};
  return {right - left, bottom - top};
}

Size smaller(Size a, Size b) {
  return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

// The work area of the monitor that holds the window's centre (else of the primary one): the
// room the window may grow into. Unbounded when there is no monitor to ask.
Size workArea(GLFWwindow* w) {
  int x = 0, y = 0;
  glfwGetWindowPos(w, &x, &y);
  const Size window = windowSize(w);
  const int centreX = x + window.width / 2, centreY = y + window.height / 2;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  GLFWmonitor* chosen = glfwGetPrimaryMonitor();
  Size area{INT_MAX, INT_MAX};
  for (int i = 0; i < count; ++i) {
    int areaX = 0, areaY = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitors[i], &areaX, &areaY, &width, &height);
    if (centreX >= areaX && centreX < areaX + width && centreY >= areaY && centreY < areaY + height)
      chosen = monitors[i];
  }
  if (chosen) glfwGetMonitorWorkarea(chosen, nullptr, nullptr, &area.width, &area.height);
  return area;
}

ImVec2 toVec(Size size) {
  return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

Size toSize(ImVec2 v) {
  return {static_cast<int>(v.x), static_cast<int>(v.y)};
}

// Grows the window when its content no longer fits, up to the monitor's work area, keeps the
// minimum size in step and keeps the window within the desktop and what the GL driver can
// draw.
void fitToContent(GLFWwindow* w, const Surface& surface, const Window& window) {
  LoopState& state = stateOf(w);
  const Size largest = smaller(largestDrawable(w), desktopSize());
  const Size room = smaller(workArea(w), largest);
  const Size size = windowSize(w);
  const Surface::Fit fit = surface.fit(window, toVec(size), toVec(room), toVec(largest));
  const Size minimum = toSize(fit.minimum);
  if (minimum != state.minimum || largest != state.maximum) {
    // Each change is a request to the window system: only when a limit moved.
    glfwSetWindowSizeLimits(w, minimum.width, minimum.height, largest.width, largest.height);
    state.minimum = minimum;
    state.maximum = largest;
  }
  if (const Size fitted = toSize(fit.size); fitted != size)
    glfwSetWindowSize(w, fitted.width, fitted.height);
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
  for (const auto file : embeddedFontFiles()) releaseReadOnlyPages(file);
}

// Draws one frame; answers when it wants the next.
NextFrame render(GLFWwindow* w, Surface& surface, const Window& window, float delta) {
  const Size pixels = framebufferSize(w);
  // Not one GL call on a framebuffer the driver cannot handle; fitToContent shrinks it.
  if (exceeds(pixels, stateOf(w).maxViewport)) return {};
  const int fbWidth = pixels.width, fbHeight = pixels.height;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  const NextFrame next =
      surface.frame(window, {static_cast<float>(fbWidth), static_cast<float>(fbHeight)}, delta);
  glViewport(0, 0, fbWidth, fbHeight);
  const auto bg = surface.ctx().rgba("background");
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(w);
  return next;
}

// Starts GLFW, reporting failures on standard error.
bool startWindowSystem() {
  glfwSetErrorCallback(
      [](int, const char* what) { std::fprintf(stderr, "kit: GLFW: %s\n", what); });
  if (glfwInit()) return true;
  std::fputs("kit: cannot initialise the window system (is DISPLAY set?)\n", stderr);
  return false;
}

// Makes the window's GL context current and learns what the driver can draw.
void prepareContext(GLFWwindow* w, LoopState& state) {
  glfwSetWindowUserPointer(w, &state);
  installChangeCallbacks(w);
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  state.maxViewport = {viewport[0], viewport[1]};
}

// The rasterised fonts, again at the window's own scale when it opened on another monitor.
Fonts fontsFor(GLFWwindow* w, std::future<Fonts>& rasterising) {
  float scale = 1;
  glfwGetWindowContentScale(w, &scale, nullptr);
  Fonts fonts = rasterising.get();
  if (fonts.scale() != scale) fonts = Fonts(scale);
  return fonts;
}

// Sleeps until an event or a job, draws the frames they call for, and returns once the user
// has closed the window.
void loop(GLFWwindow* w, Surface& surface, const Window& window, JobQueue& jobs) {
  using Clock = std::chrono::steady_clock;
  LoopState& state = stateOf(w);
  int framesLeft = framesAfterInput;
  bool animating = false;
  constexpr auto noFrameDue = Clock::time_point::max();
  auto frameDue = noFrameDue;  // when a frame was asked for at a later time
  auto last = Clock::now();
  while (!glfwWindowShouldClose(w)) {
    if (framesLeft > 0)
      glfwPollEvents();
    else if (animating)
      glfwWaitEventsTimeout(animationFrameSeconds);
    else if (frameDue != noFrameDue)
      glfwWaitEventsTimeout(
          std::max(std::chrono::duration<double>(frameDue - Clock::now()).count(), 0.0));
    else
      glfwWaitEvents();
    if (Clock::now() >= frameDue) {
      frameDue = noFrameDue;
      framesLeft = std::max(framesLeft, 1);
    }
    if (jobs.runPending() > 0) framesLeft = std::max(framesLeft, framesAfterJob);
    if (state.changed || state.keys.waiting()) framesLeft = framesAfterInput;
    if (animating) framesLeft = std::max(framesLeft, 1);
    state.changed = false;
    if (framesLeft == 0) continue;
    // First, so that the frame is laid out for the size it is shown at.
    fitToContent(w, surface, window);
    const auto now = Clock::now();
    state.keys.feed(surface.io());
    const NextFrame next =
        render(w, surface, window, std::chrono::duration<float>(now - last).count());
    animating = next.now;
    frameDue = next.in ? now + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(*next.in))
                       : noFrameDue;
    last = now;
    --framesLeft;
  }
}

}  // namespace

bool GlfwScreen::run() {
  Window* window = app_.window();
  if (!window || !window->content() || !startWindowSystem()) return false;
  hintWindowClass(app_.id());
  // The fonts are rasterised while the window system opens the window and its GL context.
  // No ImGui context exists until the atlas is done, so the two threads share nothing.
  auto rasterising =
      std::async(std::launch::async, [scale = primaryMonitorScale()] { return Fonts(scale); });
  GLFWwindow* w = openWindow(*window);
  if (!w) {
    std::fputs("kit: cannot open a window with OpenGL 3.3\n", stderr);
    return false;
  }
  if (icon_) showIdentityIcon(w, *icon_);
  icon_.reset();  // before the memory freed at start-up is handed back
  LoopState state;
  state.window = window;
  prepareContext(w, state);
  Surface surface(app_.settings().theme(), fontsFor(w, rasterising));
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  takeKeys(w, surface);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  createRendererObjects(surface.io());
  app_.wakeLoopWith(glfwPostEmptyEvent);
  fitToContent(w, surface, *window);
  // Mesa's software renderer takes the drawable's size anew only after a buffer swap: one
  // while hidden, so that the first frame shown is drawn at the fitted size.
  glfwSwapBuffers(w);
  setMapBackground(w, surface.ctx().rgba("background"));
  glfwShowWindow(w);
  loop(w, surface, *window, app_.jobs());
  window->closed();
  // The process ends right after this; hiding is enough and leaves GLFW valid for any
  // thread that still wakes the loop.
  glfwHideWindow(w);
  return true;
}

}  // namespace kit
