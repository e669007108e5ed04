# The 8x16 glyphs come from the system's console font (Debian package console-data),
# decompressed and embedded at build time; nothing generated is committed.
find_file(WHIRL_FONT_FILE NAMES default8x16.psf.gz default8x16.psf
  PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "PSF1 font file with the 256 code page 437 glyphs (8x16) and a Unicode table")
if(NOT WHIRL_FONT_FILE)
  message(FATAL_ERROR "No 8x16 console font found. Install the Debian package console-data "
    "(it provides /usr/share/consolefonts/default8x16.psf.gz) or set -DWHIRL_FONT_FILE=/path/to/font.psf")
endif()
message(STATUS "Console font: ${WHIRL_FONT_FILE}")
set(WHIRL_FONT_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/font_data.cpp)
add_custom_command(OUTPUT ${WHIRL_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${WHIRL_FONT_FILE} -DOUTPUT=${WHIRL_FONT_SOURCE}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/generated -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_font.cmake
  DEPENDS ${WHIRL_FONT_FILE} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_font.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_bytes.cmake
  COMMENT "Embedding the console font")
