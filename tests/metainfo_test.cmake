# The AppStream metadata's parts made at configure time: the id from WHIRL_SITE_URL, the releases
# from a changelog, and the whole file with and without an address, validated where appstreamcli
# is installed.
#   cmake -DPROJECT_SOURCE_DIR=SOURCE -DSCRATCH=DIR -P tests/metainfo_test.cmake
cmake_minimum_required(VERSION 3.25)
set(CMAKE_BINARY_DIR ${SCRATCH})
set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

# address, id, the homepage's folder
set(addresses
  "|local.whirl.whirl|"
  "https://whirl.example.net|net.example.whirl|https://whirl.example.net/"
  "https://Some-One.github.io/whirl|io.github.some_one.whirl|https://Some-One.github.io/whirl/"
  "http://www.example.net:8080/toys/whirl/|net.example.whirl|http://www.example.net:8080/toys/whirl/"
  "https://3d.example.org/|org.example._3d.whirl|https://3d.example.org/"
  "https://whirl.net/|net.whirl.whirl|https://whirl.net/")
foreach(case IN LISTS addresses)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 WHIRL_SITE_URL)
  list(GET case 1 expected_id)
  list(GET case 2 expected_folder)
  include(${PROJECT_SOURCE_DIR}/cmake/site_address.cmake)
  if(NOT WHIRL_APP_ID STREQUAL expected_id OR NOT WHIRL_SITE_FOLDER STREQUAL expected_folder)
    fail("'${WHIRL_SITE_URL}': id '${WHIRL_APP_ID}' and folder '${WHIRL_SITE_FOLDER}', "
         "not '${expected_id}' and '${expected_folder}'")
  endif()
endforeach()

# Every line kept whole, whatever it holds, and escaped for XML; entries newest first.
file(WRITE ${SCRATCH}/changelog [=[
whirl (1.1) unstable; urgency=medium

  * Pictures [PNG; GIF] & <video>,
    on two lines.
  * OFF

 -- Someone <someone@whirl.example.net>  Sat, 2 Jan 2027 08:00:00 +0100

whirl (1.0) unstable; urgency=medium

  * First release.

 -- Someone <someone@whirl.example.net>  Fri, 25 Dec 2026 12:00:00 +0000
]=])
include(${PROJECT_SOURCE_DIR}/cmake/metainfo.cmake)
whirl_changelog_releases(${SCRATCH}/changelog releases)
string(CONCAT expected
  "  <releases>\n"
  "    <release version=\"1.1\" date=\"2027-01-02\">\n"
  "      <description>\n        <ul>\n"
  "          <li>Pictures [PNG; GIF] &amp; &lt;video&gt;, on two lines.</li>\n"
  "          <li>OFF</li>\n"
  "        </ul>\n      </description>\n    </release>\n"
  "    <release version=\"1.0\" date=\"2026-12-25\">\n"
  "      <description>\n        <ul>\n"
  "          <li>First release.</li>\n"
  "        </ul>\n      </description>\n    </release>\n"
  "  </releases>")
if(NOT releases STREQUAL expected)
  fail("the releases:\n${releases}\nnot:\n${expected}")
endif()

# The whole file, from the tree's template and changelog.
find_program(appstreamcli appstreamcli)
foreach(WHIRL_SITE_URL "" "https://whirl.example.net/toys/")
  include(${PROJECT_SOURCE_DIR}/cmake/site_address.cmake)
  whirl_metainfo(file)
  file(READ ${file} text)
  if(text MATCHES "@[A-Z_]+@")
    fail("${file} keeps a placeholder: ${CMAKE_MATCH_0}")
  endif()
  if(WHIRL_SITE_URL STREQUAL "" AND text MATCHES "<url|<screenshot|https?:")
    fail("${file} names an address without WHIRL_SITE_URL")
  endif()
  if(NOT WHIRL_SITE_URL STREQUAL "" AND NOT text MATCHES "<image>https://whirl.example.net/toys/preview.png</image>")
    fail("${file} has no screenshot at the site's preview")
  endif()
  if(appstreamcli)
    execute_process(COMMAND ${appstreamcli} validate --no-net ${file} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      fail("${file} does not validate:\n${output}")
    endif()
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "metainfo: ${failures} failures")
endif()
message(STATUS "metainfo: the ids, the releases and the files as they should be")
