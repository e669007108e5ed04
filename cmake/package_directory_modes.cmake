# Run by cpack on what it installed for the package (CPACK_TEMPORARY_DIRECTORY), before it
# archives it: every directory 0755. The install rules give the files and programs their modes,
# but the directories that they create on the way take the builder's umask (0700 under 0077,
# however CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS is set, since mkdir applies the umask).
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
