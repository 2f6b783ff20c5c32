# The office suite's UNO SDK (Debian: libreoffice-dev). Sets VP_UNO_SDK_FOUND,
# VP_OFFICE_PROGRAM_DIR and an interface target vp_uno_sdk with the C++
# headers generated at build time by cppumaker from the installed type
# libraries (nothing generated is kept in the tree).
set(VP_OFFICE_DIR /usr/lib/libreoffice CACHE PATH "Installed office suite")
set(VP_OFFICE_PROGRAM_DIR ${VP_OFFICE_DIR}/program)
find_program(VP_CPPUMAKER cppumaker HINTS ${VP_OFFICE_DIR}/sdk/bin NO_DEFAULT_PATH)
find_path(VP_UNO_INCLUDE cppuhelper/bootstrap.hxx HINTS ${VP_OFFICE_DIR}/sdk/include
          /usr/include/libreoffice)
find_library(VP_UNO_CPPU uno_cppu HINTS ${VP_OFFICE_DIR}/sdk/lib NO_DEFAULT_PATH)
find_library(VP_UNO_CPPUHELPER uno_cppuhelpergcc3 HINTS ${VP_OFFICE_DIR}/sdk/lib NO_DEFAULT_PATH)
find_library(VP_UNO_SAL uno_sal HINTS ${VP_OFFICE_DIR}/sdk/lib NO_DEFAULT_PATH)
set(VP_UNO_TYPES ${VP_OFFICE_PROGRAM_DIR}/types.rdb ${VP_OFFICE_PROGRAM_DIR}/types/offapi.rdb)

set(VP_UNO_SDK_FOUND OFF)
if(VP_CPPUMAKER AND VP_UNO_INCLUDE AND VP_UNO_CPPU AND VP_UNO_CPPUHELPER AND VP_UNO_SAL
   AND EXISTS ${VP_OFFICE_PROGRAM_DIR}/types.rdb AND EXISTS ${VP_OFFICE_PROGRAM_DIR}/types/offapi.rdb)
  set(VP_UNO_SDK_FOUND ON)
  set(generated ${CMAKE_BINARY_DIR}/uno_headers)
  set(stamp ${generated}/.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${generated}
    COMMAND ${VP_CPPUMAKER} -O${generated} ${VP_UNO_TYPES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${VP_UNO_TYPES}
    COMMENT "Generating the UNO C++ headers"
    VERBATIM)
  add_custom_target(vp_uno_headers DEPENDS ${stamp})
  add_library(vp_uno_sdk INTERFACE)
  add_dependencies(vp_uno_sdk vp_uno_headers)
  target_include_directories(vp_uno_sdk SYSTEM INTERFACE ${VP_UNO_INCLUDE} ${generated})
  target_compile_definitions(vp_uno_sdk INTERFACE LINUX UNX CPPU_ENV=gcc3)
  target_link_libraries(vp_uno_sdk INTERFACE ${VP_UNO_CPPU} ${VP_UNO_CPPUHELPER} ${VP_UNO_SAL})
  # The office's own copies of the runtime libraries, found where it installs them.
  target_link_options(vp_uno_sdk INTERFACE -Wl,-rpath,${VP_OFFICE_PROGRAM_DIR})
  message(STATUS "UNO SDK found: libSlideBridge.so will be built")
else()
  message(STATUS "UNO SDK not found (libreoffice-dev): libSlideBridge.so is not built")
endif()
