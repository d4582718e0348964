# Shipping tavrin as a desktop program: its icon (drawn in assets/tavrin.svg, made into
# PNG pictures with rsvg-convert at build time, into a Windows icon file for the
# Windows build), the install rules (`cmake --install`), and the Debian package
# (`cpack -G DEB`, scripts/package.sh). Included at the end of CMakeLists.txt.
#
# Run as a script (cmake -DOUT=... -P packaging.cmake a.png b.png ...) it writes the
# header that puts the window's icon pictures into the program, as hex text.
if(CMAKE_SCRIPT_MODE_FILE)
  set(text "#pragma once\n// Made at build time from assets/tavrin.svg (cmake/packaging.cmake).\n")
  string(APPEND text "inline constexpr const char* TAVRIN_ICON_PNG_HEX[] = {\n")
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(i RANGE 4 ${last})
    file(READ "${CMAKE_ARGV${i}}" hex HEX)
    string(LENGTH "${hex}" length)
    foreach(at RANGE 0 ${length} 112)
      string(SUBSTRING "${hex}" ${at} 112 line)
      string(APPEND text "    \"${line}\"\n")
    endforeach()
    string(APPEND text "    ,\n")
  endforeach()
  string(APPEND text "};\n")
  file(WRITE "${OUT}.part" "${text}")
  file(RENAME "${OUT}.part" "${OUT}")
  return()
endif()

# ---- the icon ----
find_program(TAVRIN_RSVG_CONVERT rsvg-convert)
if(NOT TAVRIN_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is needed to draw the icon: apt-get install librsvg2-bin "
                      "(scripts/install-deps.sh installs it)")
endif()
set(TAVRIN_ICON_SVG "${CMAKE_SOURCE_DIR}/assets/tavrin.svg")
set(TAVRIN_ICON_DIR "${CMAKE_BINARY_DIR}/icons")
set(TAVRIN_ICON_SIZES 16 24 32 48 64 128 256)
set(TAVRIN_ICON_PNGS "")
foreach(size IN LISTS TAVRIN_ICON_SIZES)
  set(png "${TAVRIN_ICON_DIR}/hicolor/${size}x${size}/apps/tavrin.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${TAVRIN_ICON_DIR}/hicolor/${size}x${size}/apps"
    COMMAND "${TAVRIN_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${TAVRIN_ICON_SVG}"
    DEPENDS "${TAVRIN_ICON_SVG}" VERBATIM)
  list(APPEND TAVRIN_ICON_PNGS "${png}")
  set(TAVRIN_ICON_${size} "${png}")
endforeach()
# The window's icon (gui/app.cpp): two sizes, for title bars and for task switchers.
set(TAVRIN_ICON_HEADER "${CMAKE_BINARY_DIR}/generated/tavrin_icon.hpp")
add_custom_command(OUTPUT "${TAVRIN_ICON_HEADER}"
  COMMAND "${CMAKE_COMMAND}" -DOUT=${TAVRIN_ICON_HEADER} -P "${CMAKE_CURRENT_LIST_FILE}"
          "${TAVRIN_ICON_32}" "${TAVRIN_ICON_64}"
  DEPENDS "${TAVRIN_ICON_32}" "${TAVRIN_ICON_64}" "${CMAKE_CURRENT_LIST_FILE}" VERBATIM)
add_custom_target(tavrin_icons ALL DEPENDS ${TAVRIN_ICON_PNGS} "${TAVRIN_ICON_HEADER}")
if(TARGET tavrin_gui)
  target_sources(tavrin_gui PRIVATE "${TAVRIN_ICON_HEADER}")
  target_include_directories(tavrin_gui PRIVATE "${CMAKE_BINARY_DIR}/generated")
  target_compile_definitions(tavrin_gui PRIVATE TAVRIN_VERSION="${PROJECT_VERSION}")
endif()

# ---- the tests of the program itself ----
if(TARGET tavrin_tests)
  add_dependencies(tavrin_tests tavrin)  # named in the tests' places (CMakeLists.txt)
endif()

if(WIN32)
  # ---- Windows: the program's icon and version in its resource; no console window ----
  set(TAVRIN_ICO "${TAVRIN_ICON_DIR}/tavrin.ico")
  add_custom_command(OUTPUT "${TAVRIN_ICO}"
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/windows/make-ico.sh" "${TAVRIN_ICO}"
            "${TAVRIN_ICON_16}" "${TAVRIN_ICON_24}" "${TAVRIN_ICON_32}" "${TAVRIN_ICON_48}"
            "${TAVRIN_ICON_64}" "${TAVRIN_ICON_128}" "${TAVRIN_ICON_256}"
    DEPENDS ${TAVRIN_ICON_PNGS} "${CMAKE_SOURCE_DIR}/scripts/windows/make-ico.sh" VERBATIM)
  enable_language(RC)
  string(REPLACE "." "," TAVRIN_VERSION_COMMAS "${PROJECT_VERSION}")
  configure_file("${CMAKE_SOURCE_DIR}/scripts/windows/tavrin.rc.in" "${CMAKE_BINARY_DIR}/generated/tavrin.rc" @ONLY)
  set_source_files_properties("${CMAKE_BINARY_DIR}/generated/tavrin.rc" PROPERTIES OBJECT_DEPENDS "${TAVRIN_ICO}")
  target_sources(tavrin PRIVATE "${CMAKE_BINARY_DIR}/generated/tavrin.rc")
  set_target_properties(tavrin PROPERTIES WIN32_EXECUTABLE ON)

  # ---- Windows: what goes into the installer (cmake --install, then scripts/package.sh) ----
  install(TARGETS tavrin tavrin-cli RUNTIME DESTINATION .)
  install(FILES "${CMAKE_BINARY_DIR}/tcl86.dll" "${CMAKE_BINARY_DIR}/tk86.dll" "${CMAKE_BINARY_DIR}/zlib1.dll"
                "${TAVRIN_ICO}" DESTINATION .)
  install(DIRECTORY "${CMAKE_BINARY_DIR}/lib/" DESTINATION lib)
  return()
endif()

# ---- Linux: the programs, the desktop entry, the icon in its sizes, the cut files' type ----
include(GNUInstallDirs)
install(TARGETS tavrin tavrin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/tavrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/tavrin-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME tavrin.xml)
install(FILES "${TAVRIN_ICON_SVG}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY "${TAVRIN_ICON_DIR}/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "tavrin developers <tavrin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cuts a montage of random clips from your videos")
set(CPACK_PACKAGE_DESCRIPTION
    "tavrin picks random moments of your videos, lets you review and re-roll every clip, and encodes the montage "
    "with FFmpeg into an MP4 file. A window (tavrin) and a command line (tavrin-cli); cuts saved as .tavrin files "
    "open in the window with a double click.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Tcl/Tk 8.6, fontconfig, the C++ runtime) are found
# by dpkg-shlibdeps; the programs tavrin runs are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
# Files dropped on the window (tkdnd), "Show in folder" (xdg-open), the window's
# stand-in face for "Segoe UI" (DejaVu Sans Condensed); the desktop's file dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tkdnd, xdg-utils, fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")
include(CPack)
