# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P link_graph.cmake
# The link graph CMake prints for the program (without the tests) is exactly the README's list of
# arrows: a link added or dropped in a CMakeLists.txt without the README, or the other way round, fails.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DBUILD_TESTING=OFF
                        --graphviz=${WORK_DIR}/links.dot
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The program without its tests does not configure:\n${errors}")
endif()
file(STRINGS ${WORK_DIR}/links.dot lines REGEX "// [^ ]+ -> [^ ]+$")
set(built "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*// ([^ ]+) -> ([^ ]+)$" "\\1 -> \\2" edge "${line}")
  list(APPEND built "${edge}")
endforeach()

# The README's block: "from → to to ..." lines between the two markers.
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCH "<!-- links: begin -->(.*)<!-- links: end -->" block "${readme}")
string(REGEX MATCHALL "[^\n]+" rows "${CMAKE_MATCH_1}")
set(listed "")
set(from "")
foreach(row IN LISTS rows)
  if(row MATCHES "^ *([^ ]+) *→(.*)$")  # "from → to, to": a line without an arrow goes on the last one
    set(from ${CMAKE_MATCH_1})
    set(row "${CMAKE_MATCH_2}")
  elseif(NOT from)
    continue()
  endif()
  string(REGEX MATCHALL "[^ ,`]+" targets "${row}")
  foreach(to IN LISTS targets)
    list(APPEND listed "${from} -> ${to}")
  endforeach()
endforeach()
if(NOT listed)
  message(FATAL_ERROR "README.md has no list of arrows between <!-- links: begin --> and <!-- links: end -->.")
endif()

set(unlisted ${built})
list(REMOVE_ITEM unlisted ${listed})
set(unbuilt ${listed})
list(REMOVE_ITEM unbuilt ${built})
if(unlisted OR unbuilt)
  list(JOIN unlisted "\n  " unlisted)
  list(JOIN unbuilt "\n  " unbuilt)
  message(FATAL_ERROR "The link graph and the README's arrows differ.\n"
                      "Linked but not in the README:\n  ${unlisted}\nIn the README but not linked:\n  ${unbuilt}")
endif()
list(LENGTH built count)
message(STATUS "The link graph is the README's ${count} arrows.")
