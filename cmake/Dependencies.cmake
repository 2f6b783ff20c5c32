# Every outside library comes from Debian's packages (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)
pkg_check_modules(X264 REQUIRED IMPORTED_TARGET x264)
# The screen stream converts a 1080p desktop to I420 with libyuv (no pkg-config file in Debian).
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(vp_libyuv INTERFACE IMPORTED)
target_include_directories(vp_libyuv INTERFACE ${LIBYUV_INCLUDE_DIR})
target_link_libraries(vp_libyuv INTERFACE ${LIBYUV_LIBRARY})
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext xtst xrandr xinerama)
# Tests read the screen saver's state through MIT-SCREEN-SAVER.
pkg_check_modules(XSS REQUIRED IMPORTED_TARGET xscrnsaver)
# The annotation overlay draws its strokes with Cairo.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-randr xcb-damage)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# The tray icon through the StatusNotifier protocol.
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
if(VP_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VP_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The office suite's UNO SDK, optional: without it the slide bridge library is not built.
include(${CMAKE_CURRENT_LIST_DIR}/UnoSdk.cmake)
