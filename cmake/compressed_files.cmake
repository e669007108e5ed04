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

# whirl_install_man_page(SOURCE SECTION): the page, gzipped, into the manual's SECTION, its header
# dated by the source (cmake/source_date.cmake) and naming the project's version. In the tree the
# header names neither, .TH NAME SECTION "" "whirl" "MANUAL", so that the page reads right there
# too (man -l).
function(whirl_install_man_page source section)
  get_filename_component(name ${source} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} page)
  set(header "^\\.TH ([^ \n]+) ${section} \"\" \"whirl\" (\"[^\"\n]*\")\n")
  if(NOT page MATCHES "${header}")
    message(FATAL_ERROR "${source}: the first line is not .TH NAME ${section} \"\" \"whirl\" \"MANUAL\", "
                        "whose date and version the build fills in")
  endif()
  string(REGEX REPLACE "${header}" ".TH \\1 ${section} \"${WHIRL_SOURCE_DATE}\" \"whirl ${PROJECT_VERSION}\" \\2\n"
         page "${page}")
  set(headed ${CMAKE_BINARY_DIR}/man/headed/${name})
  set(written "")
  if(EXISTS ${headed})
    file(READ ${headed} written)
  endif()
  # Rewritten only when it changes, so that an unchanged page is not compressed again.
  if(NOT written STREQUAL page)
    file(WRITE ${headed} "${page}")
  endif()
  whirl_gzip(${headed} ${CMAKE_BINARY_DIR}/man/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
