# Qt deliverables: the components library ZVK_KX_OCX, the test bench KXTest
# and the configuration tool config (Qt 6 Widgets). The fuzz tree (clang, no GUI) builds none of them.
if(ZVK_FUZZ)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
find_package(Qt6 QUIET COMPONENTS Test)

# moc runs for the Qt targets made in this file only.
set(CMAKE_AUTOMOC ON)

# ZVK_KX_OCX: every .cpp of components/. Like the core, one object library
# linked twice: the shared deliverable and a static twin for tests, which
# links the core's static twin.
zvk_glob_sources(kx_ocx_src components)
if(kx_ocx_src)
  add_library(ZVK_KX_OCX_obj OBJECT ${kx_ocx_src})
  target_link_libraries(ZVK_KX_OCX_obj PUBLIC Qt6::Widgets Qt6::PrintSupport zvk_platform)
  # Qt's "slots", "signals" and "emit" macros would clash with the core's
  # names where both are included (tests): Q_SLOTS, Q_SIGNALS, Q_EMIT instead.
  target_compile_definitions(ZVK_KX_OCX_obj PUBLIC QT_NO_KEYWORDS)
  add_library(ZVK_KX_OCX SHARED $<TARGET_OBJECTS:ZVK_KX_OCX_obj>)
  target_link_libraries(ZVK_KX_OCX PUBLIC ZVK_KXBd Qt6::Widgets Qt6::PrintSupport)
  add_library(ZVK_KX_OCX_static STATIC $<TARGET_OBJECTS:ZVK_KX_OCX_obj>)
  target_link_libraries(ZVK_KX_OCX_static PUBLIC ZVK_KXBd_static Qt6::Widgets Qt6::PrintSupport)
  # The two links take moc's output with the objects.
  set_target_properties(ZVK_KX_OCX ZVK_KX_OCX_static PROPERTIES AUTOMOC OFF)
  target_compile_definitions(ZVK_KX_OCX INTERFACE QT_NO_KEYWORDS)
  target_compile_definitions(ZVK_KX_OCX_static INTERFACE QT_NO_KEYWORDS)
endif()

# KXTest: the test bench. Its form is one object library linked twice: the
# program with the shared deliverables, and a static twin for its tests.
if(TARGET ZVK_KX_OCX AND TARGET ZVK_FGd)
  add_library(kxtest_form_obj OBJECT ${CMAKE_SOURCE_DIR}/testprog/testu.cpp
              ${CMAKE_SOURCE_DIR}/testprog/testu_actions.cpp ${CMAKE_SOURCE_DIR}/testprog/testu_numbers.cpp)
  target_link_libraries(kxtest_form_obj PUBLIC Qt6::Widgets zvk_platform)
  target_compile_definitions(kxtest_form_obj PUBLIC QT_NO_KEYWORDS)
  add_library(kxtest_form_static STATIC $<TARGET_OBJECTS:kxtest_form_obj>)
  target_link_libraries(kxtest_form_static PUBLIC ZVK_KX_OCX_static ZVK_FGd)
  add_executable(KXTest ${CMAKE_SOURCE_DIR}/testprog/main.cpp $<TARGET_OBJECTS:kxtest_form_obj>)
  target_link_libraries(KXTest PRIVATE ZVK_KX_OCX ZVK_FGd)
  set_target_properties(kxtest_form_static KXTest PROPERTIES AUTOMOC OFF)
  target_compile_definitions(KXTest PRIVATE QT_NO_KEYWORDS)
endif()

# config: the configuration tool. Its rules and its dialog are a static
# library that the program and its tests link.
if(TARGET ZVK_KX_OCX AND TARGET ZVK_FGd)
  add_library(config_logic STATIC ${CMAKE_SOURCE_DIR}/tools/config/config_logic.cpp
              ${CMAKE_SOURCE_DIR}/tools/config/config_form.cpp)
  target_link_libraries(config_logic PUBLIC ZVK_KXBd ZVK_FGd Qt6::Widgets zvk_platform)
  target_compile_definitions(config_logic PUBLIC QT_NO_KEYWORDS)
  add_executable(config ${CMAKE_SOURCE_DIR}/tools/config/main.cpp)
  # The desktop's services behind the libraries' message boxes and printer.
  target_link_libraries(config PRIVATE config_logic ZVK_KX_OCX)
endif()

# shutter: the camera settings tool. Its form is a static library that the
# program and its tests link; it reaches the picture control only through
# the dispatch interface of the shared components library.
if(TARGET ZVK_KX_OCX)
  add_library(shutter_form STATIC ${CMAKE_SOURCE_DIR}/tools/shutter/shutter_form.cpp)
  target_link_libraries(shutter_form PUBLIC ZVK_KX_OCX Qt6::Widgets zvk_platform)
  add_executable(shutter ${CMAKE_SOURCE_DIR}/tools/shutter/main.cpp)
  target_link_libraries(shutter PRIVATE shutter_form ZVK_KX_OCX)
endif()

set(CMAKE_AUTOMOC OFF)
