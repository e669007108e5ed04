# Where the project is published: the one address from which the web page's link preview, the
# desktop metadata's homepage and screenshot, and its id are made. Empty, none of them names an
# address: the link preview is relative, the metadata has no homepage and no screenshot.
#   WHIRL_SITE_URL     the cache setting, e.g. https://whirl.example.net/ or https://NAME.github.io/whirl/
#   WHIRL_SITE_FOLDER  the same ending in a slash, or empty
#   WHIRL_APP_ID       the metadata's id: the address's host reversed, ending in "whirl"
#                      (net.example.whirl, io.github.NAME.whirl); local.whirl.whirl without one
set(WHIRL_SITE_URL "" CACHE STRING
    "The address where the site is served (https://HOST/PATH/): the link preview, the desktop metadata's homepage, screenshot and id")

set(WHIRL_SITE_FOLDER "")
set(WHIRL_APP_ID "local.whirl.whirl")
if(NOT WHIRL_SITE_URL STREQUAL "")
  if(NOT WHIRL_SITE_URL MATCHES "^https?://([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?)(:[0-9]+)?(/[^?#]*)?$")
    message(FATAL_ERROR "WHIRL_SITE_URL '${WHIRL_SITE_URL}' is not an http or https address with a host name "
                        "and without ? or #, such as https://whirl.example.net/")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" whirl_site_host)
  set(WHIRL_SITE_FOLDER "${WHIRL_SITE_URL}")
  if(NOT WHIRL_SITE_FOLDER MATCHES "/$")
    string(APPEND WHIRL_SITE_FOLDER "/")
  endif()
  string(REGEX REPLACE "^www\\." "" whirl_site_host "${whirl_site_host}")
  # Reverse-DNS components: no hyphen, none starting with a digit.
  string(REPLACE "." ";" whirl_host_labels "${whirl_site_host}")
  list(REMOVE_ITEM whirl_host_labels "")
  list(REVERSE whirl_host_labels)
  set(WHIRL_APP_ID "")
  foreach(label IN LISTS whirl_host_labels)
    string(REPLACE "-" "_" label "${label}")
    if(label MATCHES "^[0-9]")
      set(label "_${label}")
    endif()
    list(APPEND WHIRL_APP_ID "${label}")
  endforeach()
  list(GET WHIRL_APP_ID -1 whirl_last_label)
  list(LENGTH WHIRL_APP_ID whirl_label_count)
  if(NOT whirl_last_label STREQUAL "whirl" OR whirl_label_count LESS 3)
    list(APPEND WHIRL_APP_ID whirl)
  endif()
  list(JOIN WHIRL_APP_ID "." WHIRL_APP_ID)
endif()
