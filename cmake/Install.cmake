# What `cmake --install` puts into the prefix, and the Debian package made of it:
# the program, its man page, a desktop entry with its icon, and the demo
# directory a first run copies into the user's configuration folder.

install(TARGETS mok RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The demo's files, by name: what a run leaves beside them (hits.csv, mok.sav,
# lock files) is not the demo, and is neither installed nor copied.
set(MOK_DEMO_FILES mok.ini memories.txt mok.set stations.txt tour.txt)
list(TRANSFORM MOK_DEMO_FILES PREPEND "${CMAKE_SOURCE_DIR}/demo/" OUTPUT_VARIABLE MOK_DEMO_PATHS)
list(JOIN MOK_DEMO_FILES " " MOK_DEMO_NAMES)
target_compile_definitions(mok_app PRIVATE MOK_DEMO_FILES="${MOK_DEMO_NAMES}")
# A working copy in the build tree for scripts/run, so runs from the source
# tree never write into demo/; made once, then it is the user's.
foreach(name ${MOK_DEMO_FILES})
  if(NOT EXISTS "${CMAKE_BINARY_DIR}/demo/${name}")
    file(COPY "${CMAKE_SOURCE_DIR}/demo/${name}" DESTINATION "${CMAKE_BINARY_DIR}/demo")
  endif()
endforeach()

# --- Man page: written by hand, the version filled in, compressed as man-db reads it ---
find_program(MOK_GZIP gzip REQUIRED)
string(TIMESTAMP MOK_MAN_DATE "%Y-%m-%d" UTC)
configure_file(docs/mok.1.in "${CMAKE_BINARY_DIR}/docs/mok.1" @ONLY)
# -n: no name or time in the header, so the same page compresses the same.
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/docs/mok.1.gz"
  COMMAND "${MOK_GZIP}" -9nkf "${CMAKE_BINARY_DIR}/docs/mok.1"
  DEPENDS "${CMAKE_BINARY_DIR}/docs/mok.1"
  COMMENT "Compressing the man page")
install(FILES "${CMAKE_BINARY_DIR}/docs/mok.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The form of the published hit events, which the man page names.
install(FILES docs/mok-hit.schema.json DESTINATION "${CMAKE_INSTALL_DATADIR}/mok")

# --- The package's copyright and changelog (Debian's places: share/doc/mok) ---
set(MOK_PACKAGE_CONTACT "mok maintainers <mok@example.org>" CACHE STRING "Maintainer field of the Debian package")
# Build trees made before keep the old default, whose host Debian's checker refuses.
if(MOK_PACKAGE_CONTACT STREQUAL "mok maintainers <mok@localhost>")
  set_property(CACHE MOK_PACKAGE_CONTACT PROPERTY VALUE "mok maintainers <mok@example.org>")
endif()
string(TIMESTAMP MOK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(docs/changelog.in "${CMAKE_BINARY_DIR}/docs/changelog" @ONLY)
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/docs/changelog.gz"
  COMMAND "${MOK_GZIP}" -9nkf "${CMAKE_BINARY_DIR}/docs/changelog"
  DEPENDS "${CMAKE_BINARY_DIR}/docs/changelog"
  COMMENT "Compressing the changelog")
add_custom_target(mok_docs ALL DEPENDS "${CMAKE_BINARY_DIR}/docs/mok.1.gz" "${CMAKE_BINARY_DIR}/docs/changelog.gz")
install(FILES docs/copyright "${CMAKE_BINARY_DIR}/docs/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# --- Desktop entry: the second action runs the simulated receiver on the installed demo plan ---
set(MOK_INSTALLED_DEMO "${CMAKE_INSTALL_FULL_DATADIR}/mok/demo")
configure_file(docs/mok.desktop.in "${CMAKE_BINARY_DIR}/docs/mok.desktop" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/docs/mok.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# --- Icon: the program draws its panel headless; the picture is scaled down ---
add_executable(mok_icongen tools/icongen.cpp)
target_link_libraries(mok_icongen PRIVATE PNG::PNG)
set(MOK_ICON_DIR "${CMAKE_BINARY_DIR}/icon")
set(MOK_ICON_SIZES 48 128 256)
file(WRITE "${MOK_ICON_DIR}/panel-script.txt" "wait 2\n")
set(MOK_ICON_ARGS)
set(MOK_ICON_FILES)
foreach(size ${MOK_ICON_SIZES})
  list(APPEND MOK_ICON_ARGS "${MOK_ICON_DIR}/mok-${size}.png" ${size})
  list(APPEND MOK_ICON_FILES "${MOK_ICON_DIR}/mok-${size}.png")
endforeach()
add_custom_command(
  OUTPUT ${MOK_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${MOK_ICON_DIR}/demo"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${MOK_ICON_DIR}/demo"
  COMMAND ${CMAKE_COMMAND} -E copy ${MOK_DEMO_PATHS} "${MOK_ICON_DIR}/demo"
  # Bounded: a fault that loops the headless run fails the build instead of hanging it.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          timeout 120 $<TARGET_FILE:mok> --headless --receiver sim --dir "${MOK_ICON_DIR}/demo"
          --stations "${MOK_ICON_DIR}/demo/stations.txt" --script "${MOK_ICON_DIR}/panel-script.txt"
          --screenshot "${MOK_ICON_DIR}/panel.png"
  # The display window, the two knobs on the left and the FREQUENCY knob.
  COMMAND mok_icongen "${MOK_ICON_DIR}/panel.png" 0 0 368 ${MOK_ICON_ARGS}
  DEPENDS mok mok_icongen ${MOK_DEMO_PATHS}
  COMMENT "Drawing the icon from the panel")
add_custom_target(mok_icon ALL DEPENDS ${MOK_ICON_FILES})
foreach(size ${MOK_ICON_SIZES})
  install(FILES "${MOK_ICON_DIR}/mok-${size}.png" RENAME mok.png
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()

# --- The demo working directory ---
install(FILES ${MOK_DEMO_PATHS} DESTINATION "${CMAKE_INSTALL_DATADIR}/mok/demo")

# --- Debian package: cpack -G DEB in the build directory ---
set(CPACK_PACKAGE_NAME mok)
set(CPACK_PACKAGE_VENDOR "mok")
set(CPACK_PACKAGE_CONTACT "${MOK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines under 80 columns, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "mok controls and scans a communications receiver on a serial port from a\n"
    "drawn front panel: typed and stepped tuning, frequency, memory and group\n"
    "scans with pauses, skip marks, a priority channel and automatic storing of\n"
    "busy channels, memories and band setups in text files, a signal meter and a\n"
    "band scope. A built-in simulated receiver and a headless scripted mode let\n"
    "it run without hardware.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY mok)
# The package installs where the build was configured for: the desktop entry
# and the man page name the demo by its installed path.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
