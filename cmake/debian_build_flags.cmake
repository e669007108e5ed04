# The hardening of a Debian build, taken from dpkg-buildflags with every hardening feature on
# (stack protector, fortified C library calls, format checks, relocations read-only and bound at
# start), so that the packaged binaries are built as Debian builds its own. The optimisation and
# debug flags stay the build type's. Left out of Debug, sanitizer, cross and web builds, for
# other compilers and where dpkg-buildflags is missing.
option(WHIRL_HARDENING "Compile and link with the hardening flags of dpkg-buildflags" ON)
if(WHIRL_HARDENING AND NOT EMSCRIPTEN AND NOT CMAKE_CROSSCOMPILING AND NOT WHIRL_SANITIZE
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(WHIRL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(WHIRL_DPKG_BUILDFLAGS)
    set(whirl_hardening_used "")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${WHIRL_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed; configure with -DWHIRL_HARDENING=OFF to go without")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(g[0-9]?|O[0-9sz]?)$")
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
      list(APPEND whirl_hardening_used ${flags})
    endforeach()
    list(JOIN whirl_hardening_used " " whirl_hardening_used)
    message(STATUS "Hardening (dpkg-buildflags): ${whirl_hardening_used}")
  endif()
endif()
