// The two ways the window is drawn: OpenGL 3.3 core, and the legacy fixed-function pipeline
// for drivers that give nothing newer. Both take the font atlas as one channel, white with its
// coverage as alpha, so that both draw the same pixels.
#include "kit/glfw/gl_renderer.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>

// OpenGL 3.3 names that the GL 1.1 header of Windows lacks; the values are fixed by the API.
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

namespace kit {
namespace {

// Uploads the atlas's coverage as a one-channel texture in `format`, which the renderer reads
// as white with that coverage as alpha: a quarter of the RGBA copy ImGui's renderers would
// make. `prepare` sets what else the texture needs, while it is bound.
template <typename Prepare>
void uploadFontTexture(ImFontAtlas& atlas, GLint internalFormat, GLenum format, Prepare prepare) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  prepare();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
               pixels);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
  atlas.ClearTexData();
}

// Shaders and vertex buffers over a 3.3 core context; the texture's swizzle turns its one red
// channel into white with alpha.
class CoreRenderer final : public GlRenderer {
 public:
  // ImGui's renderer makes its shaders and its font texture, from an RGBA copy of the atlas,
  // in one step. It makes them from a one-pixel stand-in atlas, whose texture is dropped at
  // once, and the real atlas goes up as one channel.
  void createObjects(ImGuiIO& io) override {
    ImGui_ImplOpenGL3_Init("#version 330 core");
    ImFontAtlas* atlas = io.Fonts;
    ImFontAtlas standIn;
    standIn.TexPixelsRGBA32 = static_cast<unsigned int*>(ImGui::MemAlloc(sizeof(unsigned int)));
    *standIn.TexPixelsRGBA32 = 0;
    standIn.TexWidth = standIn.TexHeight = 1;
    io.Fonts = &standIn;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = atlas;
    uploadFontTexture(*atlas, GL_R8, GL_RED, [] {
      const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    });
  }
  void newFrame() override { ImGui_ImplOpenGL3_NewFrame(); }
  void draw(ImDrawData* data) override { ImGui_ImplOpenGL3_RenderDrawData(data); }
};

// Client-side vertex arrays over a legacy context (OpenGL 1.1 and later, or a compatibility
// profile). An alpha texture, modulated by the vertex colour, is white with alpha as the
// swizzled one is.
class LegacyRenderer final : public GlRenderer {
 public:
  void createObjects(ImGuiIO& io) override {
    ImGui_ImplOpenGL2_Init();
    uploadFontTexture(*io.Fonts, GL_ALPHA, GL_ALPHA, [] {});
  }
  // ImGui's legacy renderer does nothing in a new frame but make its own RGBA font texture
  // when it has none, from atlas pixels that are gone once uploaded: never called.
  void newFrame() override {}
  void draw(ImDrawData* data) override { ImGui_ImplOpenGL2_RenderDrawData(data); }
};

// The last error GLFW reported on this thread while a window was being opened.
thread_local std::string lastError;

GLFWwindow* tryOpen(int width, int height, const char* title) {
  lastError.clear();
  return glfwCreateWindow(width, height, title, nullptr, nullptr);
}

}  // namespace

GlWindow openGlWindow(int width, int height, const char* title) {
  // The first attempt's errors are expected where only a legacy context exists.
  const GLFWerrorfun reporter =
      glfwSetErrorCallback([](int, const char* what) { lastError = what; });
  GlWindow opened;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  if ((opened.window = tryOpen(width, height, title))) {
    opened.renderer = std::make_unique<CoreRenderer>();
  } else {
    // Version 1.0 of any profile: the highest legacy or compatibility version there is.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
    if ((opened.window = tryOpen(width, height, title)))
      opened.renderer = std::make_unique<LegacyRenderer>();
    else
      opened.failure = lastError;
  }
  glfwSetErrorCallback(reporter);
  return opened;
}

}  // namespace kit
