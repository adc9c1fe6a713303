# cmake -DSOURCE_DIR=... -P relative_includes.cmake
# A quoted include is looked for beside the including file before the include directories; one that is
# found there ("codecs/jpeg.h" in image/, "../print/layout.h") would pass by the floors' walls. Every
# include of the program's sources names its file from src/ instead, and is not found beside it.
file(GLOB_RECURSE files ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(found "")
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(EXISTS ${folder}/${header})
      string(APPEND found "  ${file}: \"${header}\"\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Includes found beside the including file rather than through its floor:\n${found}")
endif()
