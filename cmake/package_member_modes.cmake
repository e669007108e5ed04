# Run by cpack on the package it made (CPACK_PACKAGE_FILES), before copying it out: the members
# of the outer ar archive (debian-binary, control.tar.gz, data.tar.gz) get mode 0644, as dpkg-deb
# writes them. cpack takes their modes from the files it wrote, which follow the builder's umask.
# An ar member's header is 60 bytes: name 16, date 12, owner 6, group 6, mode 8 (octal, padded
# with spaces), size 10 (decimal), "`\n"; its data follows, padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is no ar archive")
  endif()
  file(SIZE ${package} package_size)
  set(offset 8)
  while(offset LESS package_size)
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    string(SUBSTRING "${header}" 58 2 header_end)
    if(NOT member_size MATCHES "^[0-9]+$" OR NOT header_end STREQUAL "`\n")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND printf "%-8s" 100644
                    COMMAND dd of=${package} bs=1 seek=${mode_offset} conv=notrunc status=none
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${package}: the mode of the ar member at byte ${offset} could not be set")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
