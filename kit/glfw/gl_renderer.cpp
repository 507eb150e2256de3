// The two ways the window is drawn: OpenGL 3.3 core, and the legacy fixed-function pipeline
// for drivers that give nothing newer. Both take the font atlas as white with its coverage as
// alpha, so that both draw the same pixels.
#include "kit/glfw/gl_renderer.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {
namespace {

// Rows of the RGBA texture made at a time: a small buffer instead of a copy of the atlas.
constexpr int bandRows = 64;

// Makes a texture of the atlas's coverage with `upload`, which takes the one-channel pixels,
// then lets go of the atlas's own pixels.
template <typename Upload>
void makeFontTexture(ImFontAtlas& atlas, Upload upload) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  upload(pixels, width, height);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
  atlas.ClearTexData();
}

// White with the coverage as alpha, a band of rows at a time: the texture ImGui's shader
// samples. A software renderer draws that layout on its fast path; one channel read through a
// swizzle takes its general one, which made the first frame markedly slower to compile and draw.
void uploadWhiteWithCoverage(const unsigned char* coverage, int width, int height) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  std::vector<ImU32> band(static_cast<std::size_t>(width) * bandRows);
  for (int top = 0; top < height; top += bandRows) {
    const int rows = std::min(bandRows, height - top);
    const unsigned char* from = coverage + static_cast<std::size_t>(top) * width;
    std::transform(from, from + static_cast<std::ptrdiff_t>(width) * rows, band.begin(),
                   [](unsigned char alpha) { return IM_COL32(255, 255, 255, alpha); });
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, band.data());
  }
}

// Shaders and vertex buffers over a 3.3 core context.
class CoreRenderer final : public GlRenderer {
 public:
  // ImGui's renderer makes its shaders and its font texture, from an RGBA copy of the atlas
  // that it keeps, in one step. It makes them from a one-pixel stand-in atlas, whose texture
  // is dropped at once, and the real atlas goes up a band at a time.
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
    makeFontTexture(*atlas, uploadWhiteWithCoverage);
  }
  void newFrame() override { ImGui_ImplOpenGL3_NewFrame(); }
  void draw(ImDrawData* data) override { ImGui_ImplOpenGL3_RenderDrawData(data); }
};

// Client-side vertex arrays over a legacy context (OpenGL 1.1 and later, or a compatibility
// profile). An alpha texture, modulated by the vertex colour, is white with alpha as the core
// renderer's is.
class LegacyRenderer final : public GlRenderer {
 public:
  void createObjects(ImGuiIO& io) override {
    ImGui_ImplOpenGL2_Init();
    makeFontTexture(*io.Fonts, [](const unsigned char* coverage, int width, int height) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                   coverage);
    });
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
