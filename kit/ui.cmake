# The window toolkit in two parts: kit_ui, Dear ImGui widgets with the fonts compiled in and
# the headless screen, which needs no display; kit_glfw, the real screen over GLFW and
# OpenGL 3, which only the program links.
if(WIN32)
  # Windows has no packages of them: built from the copies in third_party/.
  include(${PROJECT_SOURCE_DIR}/cmake/third_party.cmake)
  set(KIT_UI_LIBS dnslens_imgui)
  set(KIT_GLFW_LIBS dnslens_imgui_glfw)
  set(KIT_STB_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/third_party/stb)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui stb)
  # Debian keeps the backends' headers in a subfolder.
  find_path(IMGUI_BACKENDS_DIR imgui_impl_glfw.h PATHS ${IMGUI_INCLUDE_DIRS} PATH_SUFFIXES backends
            REQUIRED)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # the window's background on map
  pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)  # desktop notices
  find_package(OpenGL REQUIRED)
  set(KIT_UI_LIBS PkgConfig::IMGUI)
  set(KIT_GLFW_LIBS PkgConfig::GLFW PkgConfig::X11 PkgConfig::LIBNOTIFY OpenGL::GL ${CMAKE_DL_LIBS})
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
  widget_drawing.cpp
  text_widgets.cpp
  layout_widgets.cpp
  tooltip.cpp
  control_widgets.cpp
  surface.cpp
  application.cpp
  png.cpp
  headless.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts.S
)
target_link_libraries(kit_ui PUBLIC kit_core ${KIT_UI_LIBS})
if(KIT_STB_INCLUDE_DIR)
  target_include_directories(kit_ui SYSTEM PRIVATE ${KIT_STB_INCLUDE_DIR})
endif()
target_link_libraries(kit_ui PRIVATE dnslens_warnings)

add_library(kit_glfw STATIC
  glfw_screen.cpp
  window_identity.cpp
  graphics_env_${DNSLENS_PLATFORM}.cpp
  native_window_${DNSLENS_PLATFORM}.cpp
)
if(WIN32)
  target_sources(kit_glfw PRIVATE desktop_notice_windows.cpp)
else()
  target_sources(kit_glfw PRIVATE desktop_notice_linux.cpp)
endif()
target_link_libraries(kit_glfw PUBLIC kit_ui ${KIT_GLFW_LIBS} PRIVATE dnslens_warnings)
if(IMGUI_BACKENDS_DIR)
  target_include_directories(kit_glfw SYSTEM PRIVATE ${IMGUI_BACKENDS_DIR})
endif()
