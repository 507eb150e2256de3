# The window toolkit: GLFW + Dear ImGui + OpenGL 3, and the fonts compiled into it.
if(WIN32)
  # Native Windows builds take GLFW and Dear ImGui from vcpkg (glfw3, imgui[glfw-binding,opengl3-binding]).
  find_package(glfw3 CONFIG REQUIRED)
  find_package(imgui CONFIG REQUIRED)
  find_package(OpenGL REQUIRED)
  set(KIT_UI_LIBS imgui::imgui glfw OpenGL::GL)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui stb)
  # Debian keeps the backends' headers in a subfolder; vcpkg installs them beside imgui.h.
  find_path(IMGUI_BACKENDS_DIR imgui_impl_glfw.h PATHS ${IMGUI_INCLUDE_DIRS} PATH_SUFFIXES backends
            REQUIRED)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # the window's background on map
  find_package(OpenGL REQUIRED)
  set(KIT_UI_LIBS PkgConfig::IMGUI PkgConfig::GLFW PkgConfig::X11 OpenGL::GL ${CMAKE_DL_LIBS})
endif()

set(KIT_FONT_SANS_REGULAR /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf CACHE FILEPATH "")
set(KIT_FONT_SANS_BOLD /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf CACHE FILEPATH "")
set(KIT_FONT_SANS_ITALIC /usr/share/fonts/truetype/noto/NotoSans-Italic.ttf CACHE FILEPATH "")
set(KIT_FONT_SANS_BOLD_ITALIC /usr/share/fonts/truetype/noto/NotoSans-BoldItalic.ttf CACHE FILEPATH "")
set(KIT_FONT_MONO /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf CACHE FILEPATH "")
set(KIT_FONT_FALLBACK /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH "")
set(KIT_FONT_ICONS /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
    CACHE FILEPATH "")
foreach(font KIT_FONT_SANS_REGULAR KIT_FONT_SANS_BOLD KIT_FONT_SANS_ITALIC KIT_FONT_SANS_BOLD_ITALIC
             KIT_FONT_MONO KIT_FONT_FALLBACK KIT_FONT_ICONS)
  if(NOT EXISTS "${${font}}")
    message(FATAL_ERROR "${font}: ${${font}} is missing (install the font packages listed in README.md)")
  endif()
endforeach()

enable_language(ASM)
configure_file(embedded_fonts.S.in ${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts.S @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts.S PROPERTIES
  OBJECT_DEPENDS "${KIT_FONT_SANS_REGULAR};${KIT_FONT_SANS_BOLD};${KIT_FONT_SANS_ITALIC};${KIT_FONT_SANS_BOLD_ITALIC};${KIT_FONT_MONO};${KIT_FONT_FALLBACK};${KIT_FONT_ICONS}")

add_library(kit_ui STATIC
  theme.cpp
  fonts.cpp
  widgets.cpp
  surface.cpp
  application.cpp
  glfw_loop.cpp
  graphics_env_${DNSLENS_PLATFORM}.cpp
  native_window_${DNSLENS_PLATFORM}.cpp
  headless.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts.S
)
target_link_libraries(kit_ui PUBLIC kit_core ${KIT_UI_LIBS})
if(IMGUI_BACKENDS_DIR)
  target_include_directories(kit_ui SYSTEM PRIVATE ${IMGUI_BACKENDS_DIR})
endif()
target_compile_options(kit_ui PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${DNSLENS_WARNINGS}>)
