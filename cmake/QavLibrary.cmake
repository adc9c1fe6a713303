# qav_library(<name> [QT] [SOURCES ...] [HEADERS ...] [FORMS ...] [LINKS ...] [PRIVATE_LINKS ...])
#
# The static library of one folder of src/ (or of one side of it: the rules, or the windows). Its
# headers are reachable as "<folder>/<file>.h" by the targets that link it and by no others: each is
# linked into a folder of the build tree that belongs to this library alone, and that folder is the
# library's only public include directory. An include of a floor the library does not link, above or
# beside it, is therefore "No such file", as a Qt include in a rules library is.
#
# LINKS are the floors (and outside libraries) the library's headers need, PRIVATE_LINKS those its
# sources alone need. QT turns on Qt's code generators; FORMS are window descriptions in resources/,
# whose generated classes stay private to the library.
function(qav_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "" "SOURCES;HEADERS;FORMS;LINKS;PRIVATE_LINKS")
  list(TRANSFORM arg_FORMS PREPEND ${PROJECT_SOURCE_DIR}/resources/)
  add_library(${name} STATIC ${arg_SOURCES} ${arg_HEADERS} ${arg_FORMS})

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(exposed ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${exposed})  # a header taken out of the list must not stay reachable
  file(MAKE_DIRECTORY ${exposed}/${folder})
  foreach(header IN LISTS arg_HEADERS)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${exposed}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${exposed})

  target_link_libraries(${name} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
  target_compile_options(${name} PRIVATE ${QAV_SRC_WARNINGS})
  if(arg_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
      AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources
      # Handlers are connected explicitly, never by their names.
      AUTOUIC_OPTIONS --no-autoconnection)
    # Texts become QStrings only where the code says in which encoding.
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII)
  endif()
endfunction()
