# GLFW and Dear ImGui built from third_party/ for Windows, where no packages of them exist.
# Defines the targets glfw, dnslens_imgui (the core) and dnslens_imgui_glfw (its GLFW backend
# and its OpenGL 3 and OpenGL 2 renderers); their headers come in as SYSTEM so that our
# warning flags stay on our own code.

set(GLFW_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(GLFW_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(GLFW_BUILD_DOCS OFF CACHE BOOL "" FORCE)
set(GLFW_INSTALL OFF CACHE BOOL "" FORCE)
add_subdirectory(${PROJECT_SOURCE_DIR}/third_party/glfw ${PROJECT_BINARY_DIR}/third_party/glfw
                 EXCLUDE_FROM_ALL SYSTEM)

set(IMGUI_DIR ${PROJECT_SOURCE_DIR}/third_party/imgui)
add_library(dnslens_imgui STATIC
  ${IMGUI_DIR}/imgui.cpp
  ${IMGUI_DIR}/imgui_draw.cpp
  ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp
)
target_include_directories(dnslens_imgui SYSTEM PUBLIC ${IMGUI_DIR})
add_library(dnslens_imgui_glfw STATIC
  ${IMGUI_DIR}/backends/imgui_impl_glfw.cpp
  ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${IMGUI_DIR}/backends/imgui_impl_opengl2.cpp
)
target_include_directories(dnslens_imgui_glfw SYSTEM PUBLIC ${IMGUI_DIR}/backends)
target_link_libraries(dnslens_imgui_glfw PUBLIC dnslens_imgui glfw opengl32)
# Upstream code, kept as released: its warnings under C++20 are not ours to fix.
target_compile_options(dnslens_imgui PRIVATE -w)
target_compile_options(dnslens_imgui_glfw PRIVATE -w)
