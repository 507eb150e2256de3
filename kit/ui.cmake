# The window toolkit: GLFW + Dear ImGui + OpenGL 3.
add_library(kit_ui STATIC placeholder.cpp)
target_link_libraries(kit_ui PUBLIC kit_core)
