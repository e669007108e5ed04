# Files installed gzipped, as Debian wants manual pages and changelogs: gzip -9n keeps no name or
# time stamp inside, so the same source gives the same bytes in every build.

# whirl_gzip(SOURCE OUTPUT [CONFIGURE]): OUTPUT (a .gz in the build tree) made from SOURCE; with
# CONFIGURE, @PROJECT_VERSION@ and the like in SOURCE are replaced first.
function(whirl_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(directory ${output} DIRECTORY)
  set(plain ${directory}/${name})
  if(ARGN STREQUAL "CONFIGURE")
    configure_file(${source} ${plain} @ONLY)
  else()
    configure_file(${source} ${plain} COPYONLY)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nkf ${plain}
    DEPENDS ${plain}
    COMMENT "Compressing ${name}" VERBATIM)
  string(MAKE_C_IDENTIFIER "whirl_gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# whirl_install_man_page(SOURCE SECTION): the page with the project's version and the source's
# date (cmake/source_date.cmake) in its header, gzipped, into the manual's SECTION.
function(whirl_install_man_page source section)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/man/${name}.gz)
  whirl_gzip(${source} ${output} CONFIGURE)
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
