# `cmake --install` and CPack: the programs ship side by side in one folder
# (lib/velaport), as they find the service, the artwork, the language files
# and their libraries beside their own executable; the desktop finds the
# receiver through its menu entry, its icons and bin/velaport.
set(VP_PROGRAM_DIR lib/velaport)
set(VP_BIN ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

foreach(program Velaport VelaportService VelaportUpdate LogWatch VelaportLauncher convert
                vpimageview)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${VP_PROGRAM_DIR})
  endif()
endforeach()
# The slide library carries the office's program folder as its run path from
# its own link line, the same in the build and installed: nothing to rewrite.
if(TARGET SlideBridge)
  set_target_properties(SlideBridge PROPERTIES SKIP_BUILD_RPATH ON)
endif()
foreach(library SlideBridge HotspotKit)
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${VP_PROGRAM_DIR})
  endif()
endforeach()
install(DIRECTORY ${VP_BIN}/skin ${VP_BIN}/lang DESTINATION ${VP_PROGRAM_DIR})
install(FILES ${VP_BIN}/logo.png ${VP_BIN}/sdl_wait.bmp DESTINATION ${VP_PROGRAM_DIR})
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/velaport\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK ../${VP_PROGRAM_DIR}/Velaport \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link}\")")

# The menu entry names the receiver by its installed path, known only when
# installing (`--prefix`, the package's /usr).
install(CODE "
  set(VP_INSTALLED_RECEIVER \"\${CMAKE_INSTALL_PREFIX}/${VP_PROGRAM_DIR}/Velaport\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/velaport.desktop\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/velaport.desktop.in\" \"\${entry}\" @ONLY)
  message(STATUS \"Installing: \${entry}\")")
# The tray and window icons of the skin (120: 32 px, 121: 16 px).
install(FILES ${VP_BIN}/skin/120.png DESTINATION share/icons/hicolor/32x32/apps
        RENAME velaport.png)
install(FILES ${VP_BIN}/skin/121.png DESTINATION share/icons/hicolor/16x16/apps
        RENAME velaport.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velaport)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velaport team <support@velaport.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC receiver for the Velaport companion app")
set(CPACK_PACKAGE_DESCRIPTION
    "Lets a phone or tablet find this PC on the network, mirror its screen to the PC, receive a\n\
live picture of the PC screen, drive the pointer and keyboard, run slide shows, draw over the\n\
screen and send documents that open on the PC.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries the programs link, found by dpkg-shlibdeps; below, what they
# run or load by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, dbus-user-session | dbus-x11, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "network-manager, libreoffice-impress")
include(CPack)
