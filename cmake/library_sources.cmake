# zlib, libpng, giflib and libwebp built from their sources (scripts/library-sources fetches them),
# for a toolchain that has no such libraries of its own (Emscripten). Defines the targets
# whirl_zlib, whirl_png, whirl_gif and whirl_webp.
set(WHIRL_LIBRARY_SOURCES "" CACHE PATH "The folder that scripts/library-sources filled")
if(NOT EXISTS "${WHIRL_LIBRARY_SOURCES}/complete" OR NOT EXISTS "${WHIRL_LIBRARY_SOURCES}/libwebp")
  message(FATAL_ERROR "whirl-capture for WebAssembly needs the sources of zlib, libpng, giflib and libwebp: "
    "run scripts/library-sources DIR and give -DWHIRL_LIBRARY_SOURCES=DIR")
endif()
enable_language(C)

set(zlib_dir ${WHIRL_LIBRARY_SOURCES}/zlib)
add_library(whirl_zlib STATIC
  ${zlib_dir}/adler32.c ${zlib_dir}/compress.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c ${zlib_dir}/infback.c
  ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c ${zlib_dir}/trees.c ${zlib_dir}/uncompr.c
  ${zlib_dir}/zutil.c)
target_include_directories(whirl_zlib SYSTEM PUBLIC ${zlib_dir})

set(png_dir ${WHIRL_LIBRARY_SOURCES}/libpng)
set(png_configuration ${CMAKE_CURRENT_BINARY_DIR}/libpng)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${png_configuration}/pnglibconf.h COPYONLY)
add_library(whirl_png STATIC
  ${png_dir}/png.c ${png_dir}/pngerror.c ${png_dir}/pngget.c ${png_dir}/pngmem.c ${png_dir}/pngpread.c
  ${png_dir}/pngread.c ${png_dir}/pngrio.c ${png_dir}/pngrtran.c ${png_dir}/pngrutil.c ${png_dir}/pngset.c
  ${png_dir}/pngtrans.c ${png_dir}/pngwio.c ${png_dir}/pngwrite.c ${png_dir}/pngwtran.c ${png_dir}/pngwutil.c)
target_include_directories(whirl_png SYSTEM PUBLIC ${png_dir} ${png_configuration})
target_link_libraries(whirl_png PUBLIC whirl_zlib)

set(gif_dir ${WHIRL_LIBRARY_SOURCES}/giflib)
add_library(whirl_gif STATIC
  ${gif_dir}/dgif_lib.c ${gif_dir}/egif_lib.c ${gif_dir}/gifalloc.c ${gif_dir}/gif_err.c ${gif_dir}/gif_font.c
  ${gif_dir}/gif_hash.c ${gif_dir}/openbsd-reallocarray.c ${gif_dir}/quantize.c)
target_include_directories(whirl_gif SYSTEM PUBLIC ${gif_dir})

# The encoder and what it needs of the rest; the processor-specific files compile to nothing here.
set(webp_dir ${WHIRL_LIBRARY_SOURCES}/libwebp)
file(GLOB webp_sources ${webp_dir}/src/dec/*.c ${webp_dir}/src/dsp/*.c ${webp_dir}/src/enc/*.c
     ${webp_dir}/src/mux/*.c ${webp_dir}/src/utils/*.c ${webp_dir}/sharpyuv/*.c)
add_library(whirl_webp STATIC ${webp_sources})
target_include_directories(whirl_webp PRIVATE ${webp_dir})
target_include_directories(whirl_webp SYSTEM PUBLIC ${webp_dir}/src)

# Their own code, their own warnings: not this project's to fix.
foreach(library whirl_zlib whirl_png whirl_gif whirl_webp)
  target_compile_options(${library} PRIVATE -w)
endforeach()
