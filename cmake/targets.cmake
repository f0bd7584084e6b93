# The deliverables and what each is built from. A library exists once its
# folders hold sources; folders grow by adding files, not by editing this one.
#
# Each library below zvk_platform is compiled once into an object library and
# linked twice: the shared deliverable (only its C exports visible) and a
# static twin that tests link, so they can reach the code behind the exports.

function(zvk_library name)
  cmake_parse_arguments(L "" "" "DIRS;PUBLIC;PRIVATE;DEFS" ${ARGN})
  zvk_glob_sources(src ${L_DIRS})
  if(NOT src)
    return()
  endif()
  add_library(${name}_obj OBJECT ${src})
  target_compile_definitions(${name}_obj PRIVATE ${L_DEFS})
  target_link_libraries(${name}_obj PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_obj>)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_obj>)
  target_link_libraries(${name}_static PUBLIC ${L_PUBLIC} ${L_PRIVATE})
endfunction()

# zvk_platform: the Linux stand-ins for the Windows services and the
# exception/trace log funnel. One shared library, so a process has one window
# registry, one set of hooks, one settings lock, one log lock.
zvk_glob_sources(platform_src platform)
add_library(zvk_platform SHARED ${platform_src})
target_compile_definitions(zvk_platform PRIVATE ZVK_PLATFORM_BUILD)
target_link_libraries(zvk_platform PUBLIC Threads::Threads PkgConfig::CAIRO
                      PRIVATE PkgConfig::FONTCONFIG JPEG::JPEG ${CMAKE_DL_LIBS})

# FGCamera: the camera class library stand-in with the simulated camera and
# IIDC cameras through libdc1394.
pkg_check_modules(DC1394 REQUIRED IMPORTED_TARGET libdc1394-2)
zvk_library(FGCamera DIRS camera PUBLIC zvk_platform PRIVATE PkgConfig::DC1394 DEFS FGCAMERA_BUILD)

# ZVK_FW: the flat wrapper over FGCamera.
zvk_library(ZVK_FW DIRS driver/fw PUBLIC FGCamera)

# ZVK_FGd: the camera driver.
zvk_library(ZVK_FGd DIRS driver PUBLIC ZVK_FW zvk_platform)

# ZVK_KXBd: picture store, display, screen objects, measuring, procedures, DXF
# overlay; station/ is its top floor, which wires the others together.
set(kxbd_public zvk_platform)
if(TARGET ZVK_FGd)
  list(APPEND kxbd_public ZVK_FGd)
endif()
zvk_library(ZVK_KXBd DIRS picture measure dxf station PUBLIC ${kxbd_public})

# Qt deliverables: the components library, the test bench and the two tools.
if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/qt.cmake)
  include(${CMAKE_SOURCE_DIR}/cmake/qt.cmake)
endif()
