# The build's one date, so that two builds of the same source make the same files whoever builds
# them and whenever: SOURCE_DATE_EPOCH when it is set, else the last commit's date, else (a tree
# without its history) the newest entry of packaging/changelog. It dates the manual pages and
# every member of the package's archives (cmake/package.cmake).
#   WHIRL_SOURCE_DATE_EPOCH  seconds since 1970-01-01 00:00:00 UTC
#   WHIRL_SOURCE_DATE        the same day as YYYY-MM-DD, in UTC

# Days from 1970-01-01 to the given day of the Gregorian calendar (month 1 to 12).
function(whirl_days_from_civil year month day result)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  # Counted in 400-year eras from 0000-03-01, which put the leap day at the end of each year.
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${result} ${days} PARENT_SCOPE)
endfunction()

# The date of the changelog's newest entry: its first trailer line,
# " -- NAME <ADDRESS>  Www, DD Mmm YYYY HH:MM:SS +ZZZZ".
function(whirl_changelog_epoch changelog result)
  file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(date_pattern "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  string(APPEND date_pattern "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
  if(NOT trailer MATCHES "${date_pattern}")
    message(FATAL_ERROR "${changelog}: the newest entry has no trailer line with a date "
                        "(\" -- NAME <ADDRESS>  Fri, 25 Dec 2026 12:00:00 +0000\"): '${trailer}'")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(hours ${CMAKE_MATCH_4})
  set(minutes ${CMAKE_MATCH_5})
  set(seconds ${CMAKE_MATCH_6})
  set(east_of_utc ${CMAKE_MATCH_7})
  set(offset_hours ${CMAKE_MATCH_8})
  set(offset_minutes ${CMAKE_MATCH_9})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: the newest entry's month '${CMAKE_MATCH_2}' is none of Jan to Dec")
  endif()
  math(EXPR month "${month} + 1")
  # Leading zeros would read as octal.
  foreach(field day hours minutes seconds offset_hours offset_minutes)
    string(REGEX REPLACE "^0+([0-9])" "\\1" ${field} "${${field}}")
  endforeach()
  whirl_days_from_civil(${year} ${month} ${day} days)
  math(EXPR epoch "${days} * 86400 + ${hours} * 3600 + ${minutes} * 60 + ${seconds}")
  math(EXPR offset "${offset_hours} * 3600 + ${offset_minutes} * 60")
  if(east_of_utc STREQUAL "+")
    math(EXPR epoch "${epoch} - ${offset}")
  else()
    math(EXPR epoch "${epoch} + ${offset}")
  endif()
  set(${result} ${epoch} PARENT_SCOPE)
endfunction()

set(whirl_source_date_origin "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(WHIRL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT WHIRL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds since 1970-01-01 00:00:00 UTC, "
                        "not '${WHIRL_SOURCE_DATE_EPOCH}'")
  endif()
  set(whirl_source_date_origin "SOURCE_DATE_EPOCH")
else()
  # The history counts only where it is this tree's own, not that of a folder around an unpacked
  # source.
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE git_dirs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result ERROR_QUIET)
    if(git_result EQUAL 0)
      string(REPLACE "\n" ";" git_dirs "${git_dirs}")
      list(GET git_dirs 0 git_top)
      list(GET git_dirs 1 git_dir)
      file(REAL_PATH "${git_top}" git_top)
      file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_top)
      if(git_top STREQUAL source_top)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
          WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
          OUTPUT_VARIABLE git_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result ERROR_QUIET)
        if(git_result EQUAL 0 AND git_epoch MATCHES "^[0-9]+$")
          set(WHIRL_SOURCE_DATE_EPOCH ${git_epoch})
          set(whirl_source_date_origin "the last commit")
          # A new commit or another checkout dates the next build anew.
          if(EXISTS "${git_dir}/logs/HEAD")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
          endif()
        endif()
      endif()
    endif()
  endif()
  if(NOT whirl_source_date_origin)
    whirl_changelog_epoch(${PROJECT_SOURCE_DIR}/packaging/changelog WHIRL_SOURCE_DATE_EPOCH)
    set(whirl_source_date_origin "packaging/changelog")
  endif()
endif()

# string(TIMESTAMP) takes the time from SOURCE_DATE_EPOCH when it is set; set here for it only.
set(ENV{SOURCE_DATE_EPOCH} ${WHIRL_SOURCE_DATE_EPOCH})
string(TIMESTAMP WHIRL_SOURCE_DATE "%Y-%m-%d" UTC)
if(NOT whirl_source_date_origin STREQUAL "SOURCE_DATE_EPOCH")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
message(STATUS "Source date (from ${whirl_source_date_origin}): ${WHIRL_SOURCE_DATE} (${WHIRL_SOURCE_DATE_EPOCH})")
