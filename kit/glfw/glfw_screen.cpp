// The event loop over GLFW and OpenGL: it sleeps in glfwWaitEvents, draws a few frames after
// each event or job and keeps drawing only while an animation runs, so an idle window renders
// nothing.
#include "kit/glfw/glfw_screen.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <utility>

#include "kit/core/memory_release.h"
#include "kit/glfw/gl_renderer.h"
#include "kit/glfw/map_background.h"
#include "kit/glfw/window_identity.h"
#include "kit/ui/key_queue.h"
#include "kit/ui/surface.h"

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
  GlRenderer* renderer = nullptr;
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

GlWindow openWindow(const Window& window) {
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  // Dear ImGui draws with neither: a depth and stencil buffer would only cost a framebuffer's
  // worth of memory, and its clearing at every new size.
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  const ImVec2 size = window.size();
  return openGlWindow(static_cast<int>(size.x), static_cast<int>(size.y), window.title().c_str());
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
// beyond its maximum viewport the driver fails, at worst by crashing. `window` and `pixels`
// are the window's size now, in screen coordinates and in pixels.
Size largestDrawable(GLFWwindow* w, Size window, Size pixels) {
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

// The work area of the monitor that holds the centre of the window, `window` large (else of
// the primary one): the room the window may grow into. Unbounded when there is no monitor to
// ask.
Size workArea(GLFWwindow* w, Size window) {
  int x = 0, y = 0;
  glfwGetWindowPos(w, &x, &y);
  const int centreX = x + window.width / 2, centreY = y + window.height / 2;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  // Each monitor's work area is a few round trips to the window system: asked once each.
  std::optional<Size> found;
  for (int i = 0; i < count; ++i) {
    int areaX = 0, areaY = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitors[i], &areaX, &areaY, &width, &height);
    if (centreX >= areaX && centreX < areaX + width && centreY >= areaY && centreY < areaY + height)
      found = Size{width, height};
  }
  if (found) return *found;
  Size area{INT_MAX, INT_MAX};
  if (GLFWmonitor* primary = glfwGetPrimaryMonitor())
    glfwGetMonitorWorkarea(primary, nullptr, nullptr, &area.width, &area.height);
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
// draw. True when it asked for a new size.
bool fitToContent(GLFWwindow* w, const Surface& surface, const Window& window) {
  LoopState& state = stateOf(w);
  // Each size asked is a round trip to the window system: once each.
  const Size size = windowSize(w);
  const Size largest = smaller(largestDrawable(w, size, framebufferSize(w)), desktopSize());
  const Size room = smaller(workArea(w, size), largest);
  const Surface::Fit fit = surface.fit(window, toVec(size), toVec(room), toVec(largest));
  const Size minimum = toSize(fit.minimum);
  if (minimum != state.minimum || largest != state.maximum) {
    // Each change is a request to the window system: only when a limit moved.
    glfwSetWindowSizeLimits(w, minimum.width, minimum.height, largest.width, largest.height);
    state.minimum = minimum;
    state.maximum = largest;
  }
  const Size fitted = toSize(fit.size);
  if (fitted == size) return false;
  glfwSetWindowSize(w, fitted.width, fitted.height);
  return true;
}

// The scale of the monitor the window will most likely open on.
float primaryMonitorScale() {
  float scale = 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
    glfwGetMonitorContentScale(monitor, &scale, nullptr);
  return scale;
}

// The renderer's font texture and objects, before the window shows, so that its first frame
// waits for neither; the font files' pages go back to the system once rasterised.
void createRendererObjects(GlRenderer& renderer, ImGuiIO& io) {
  renderer.createObjects(io);
  for (const auto file : embeddedFontFiles()) releaseReadOnlyPages(file);
}

// Draws one frame into the back buffer; answers when it wants the next.
NextFrame draw(GLFWwindow* w, Surface& surface, const Window& window, float delta) {
  const Size pixels = framebufferSize(w);
  // Not one GL call on a framebuffer the driver cannot handle; fitToContent shrinks it.
  if (exceeds(pixels, stateOf(w).maxViewport)) return {};
  const int fbWidth = pixels.width, fbHeight = pixels.height;
  GlRenderer& renderer = *stateOf(w).renderer;
  renderer.newFrame();
  ImGui_ImplGlfw_NewFrame();
  const NextFrame next =
      surface.frame(window, {static_cast<float>(fbWidth), static_cast<float>(fbHeight)}, delta);
  glViewport(0, 0, fbWidth, fbHeight);
  const auto bg = surface.ctx().rgba("background");
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  renderer.draw(ImGui::GetDrawData());
  return next;
}

// Draws one frame and presents it; answers when it wants the next.
NextFrame render(GLFWwindow* w, Surface& surface, const Window& window, float delta) {
  const NextFrame next = draw(w, surface, window, delta);
  glfwSwapBuffers(w);
  return next;
}

// Shows the window with its first frame: drawn while hidden at the fitted size, it is the
// window's background as it maps, and is presented right after. From then on the window
// system fills only what no frame has drawn, with the background color, and keeps the
// drawn pixels as the window grows.
void showWithFirstFrame(GLFWwindow* w, Surface& surface, const Window& window) {
  // Mesa's software renderer takes the drawable's size anew only after a buffer swap: one
  // while hidden when the window was resized, so that the first frame is drawn at the fitted
  // size.
  if (fitToContent(w, surface, window)) glfwSwapBuffers(w);
  draw(w, surface, window, 0);
  const Rgba background = surface.ctx().rgba("background");
  if (const Size pixels = framebufferSize(w);
      !setMapBackgroundToFrame(w, pixels.width, pixels.height))
    setMapBackground(w, background);
  keepPixelsOnResize(w);
  glfwShowWindow(w);
  glfwSwapBuffers(w);
  setMapBackground(w, background);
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
    const bool resized = fitToContent(w, surface, window);
    const auto now = Clock::now();
    state.keys.feed(surface.io());
    const NextFrame next =
        render(w, surface, window, std::chrono::duration<float>(now - last).count());
    animating = next.now;
    frameDue = next.in ? now + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(*next.in))
                       : noFrameDue;
    last = now;
    // Mesa's software renderer takes a new size only at a swap: the frame at the new size
    // follows at once, without waiting for the window system to report it.
    if (resized) framesLeft = std::max(framesLeft, 2);
    --framesLeft;
  }
}

// Out of the taskbar or from behind other windows, as a click on the program's notice asks.
void bringToFront(GLFWwindow* w) {
  if (glfwGetWindowAttrib(w, GLFW_ICONIFIED)) glfwRestoreWindow(w);
  glfwShowWindow(w);
  glfwFocusWindow(w);
}

}  // namespace

std::optional<ScreenFailure> GlfwScreen::run() {
  Window* window = app_.window();
  if (!window || !window->content()) return ScreenFailure{ScreenFailure::Cause::noContent, {}};
  if (!startWindowSystem()) return ScreenFailure{ScreenFailure::Cause::noWindowSystem, {}};
  hintWindowClass(app_.id());
  // The fonts are rasterised while the window system opens the window and its GL context.
  // No ImGui context exists until the atlas is done, so the two threads share nothing.
  auto rasterising =
      std::async(std::launch::async, [scale = primaryMonitorScale()] { return Fonts(scale); });
  GlWindow opened = openWindow(*window);
  GLFWwindow* w = opened.window;
  if (!w) {
    std::fprintf(stderr, "kit: cannot open a window with OpenGL: %s\n", opened.failure.c_str());
    return ScreenFailure{ScreenFailure::Cause::noOpenGl, std::move(opened.failure)};
  }
  // Given while the renderer's objects are made: done before the first frame's drawing, whose
  // driver memory would otherwise add to the icon's pixels at the peak.
  const std::function<void()> finishIcon = startGivingIdentityIcon(w);
  LoopState state;
  state.window = window;
  state.renderer = opened.renderer.get();
  prepareContext(w, state);
  Surface surface(app_.settings().theme(), fontsFor(w, rasterising));
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  takeKeys(w, surface);
  createRendererObjects(*opened.renderer, surface.io());
  app_.wakeLoopWith(glfwPostEmptyEvent);
  finishIcon();
  showWithFirstFrame(w, surface, *window);
  // What start-up left behind goes back to the system, on the atlas thread's heap too.
  returnFreedMemory();
  window->setRaiser([w] { bringToFront(w); });
  loop(w, surface, *window, app_.jobs());
  window->closed();
  // The process ends right after this; hiding is enough and leaves GLFW valid for any
  // thread that still wakes the loop.
  glfwHideWindow(w);
  return std::nullopt;
}

}  // namespace kit
