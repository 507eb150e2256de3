// The floor of the window's start-up figures: what any GL window pays before its first frame
// is on screen. A GLFW window with an OpenGL 3.3 core context, one shader program drawing one
// triangle, shown at once, one frame; it sleeps between events and ends when closed.
#define GL_GLEXT_PROTOTYPES
#define GLFW_INCLUDE_GLCOREARB
#include <GLFW/glfw3.h>

namespace {

constexpr const char* vertexSource = R"(#version 330 core
void main() {
  vec2 corners[3] = vec2[](vec2(-1, -1), vec2(3, -1), vec2(-1, 3));
  gl_Position = vec4(corners[gl_VertexID], 0, 1);
})";

constexpr const char* fragmentSource = R"(#version 330 core
out vec4 color;
void main() { color = vec4(0.05, 0.07, 0.09, 1); })";

GLuint compiled(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

GLuint linkedProgram() {
  const GLuint program = glCreateProgram();
  glAttachShader(program, compiled(GL_VERTEX_SHADER, vertexSource));
  glAttachShader(program, compiled(GL_FRAGMENT_SHADER, fragmentSource));
  glLinkProgram(program);
  return program;
}

}  // namespace

int main() {
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  GLFWwindow* window = glfwCreateWindow(580, 660, "floor reference window", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  const GLuint program = linkedProgram();
  GLuint vertexArray = 0;
  glGenVertexArrays(1, &vertexArray);
  while (!glfwWindowShouldClose(window)) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glfwSwapBuffers(window);
    glfwWaitEvents();
  }
  glfwTerminate();
  return 0;
}
