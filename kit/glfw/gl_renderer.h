#pragma once

#include <memory>
#include <string>

struct GLFWwindow;
struct ImDrawData;
struct ImGuiIO;

namespace kit {

// Draws ImGui's frames into a window's OpenGL context. Two kinds, which draw the same pixels:
// OpenGL 3.3 core with shaders, and the fixed-function pipeline of a legacy context, which
// drivers without 3.3 still give (the basic display driver of Windows, many virtual machines
// and remote desktops).
class GlRenderer {
 public:
  virtual ~GlRenderer() = default;

  // Once, with the window's context current: uploads the atlas, white with its coverage as
  // alpha (its own pixels are freed), and makes what drawing needs.
  virtual void createObjects(ImGuiIO& io) = 0;
  // Before each ImGui frame.
  virtual void newFrame() = 0;
  // Draws a finished frame into the current framebuffer, without clearing it.
  virtual void draw(ImDrawData* data) = 0;
};

// A window with its OpenGL context and the renderer for it, or, when no context of either
// kind could be made, no window and the window system's words for why.
struct GlWindow {
  GLFWwindow* window = nullptr;
  std::unique_ptr<GlRenderer> renderer;
  std::string failure;
};

// Opens a window with the window hints already set, with an OpenGL 3.3 core context where the
// driver gives one, else with a legacy context. Errors of the first attempt are not reported
// when the second one succeeds.
GlWindow openGlWindow(int width, int height, const char* title);

}  // namespace kit
