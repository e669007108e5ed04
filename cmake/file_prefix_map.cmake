# The folders of the source and of the build left out of what the compiler writes (the file
# names of run-time error locations, the debug information and so the build ID that stays in a
# stripped program): the same source gives the same programs wherever it is built. Paths
# become relative to the source or the build folder; the build folder's mapping comes last, so
# that it wins where the build folder is inside the source. Debug builds keep absolute paths for
# the debugger; the web build is left as it is.
if(NOT EMSCRIPTEN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()
