#pragma once

// GLFW's X11 handles, declared here: its own declarations (glfw3native.h) also pull in the
// XRandR headers, which nothing of ours needs. Linux only.
#include <X11/Xlib.h>

struct GLFWwindow;

extern "C" {
Display* glfwGetX11Display();
::Window glfwGetX11Window(GLFWwindow* window);
}
