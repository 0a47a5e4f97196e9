# fanfoldr_module(TARGET DIR <folder under src> HEADERS ... [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
#
# A module's headers are reached as "<folder>/<name>.hpp" through a directory of links in the
# build tree that holds that module's headers alone; a target gets it only by linking the module.
# A module without sources is an interface library.
function(fanfoldr_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR" "HEADERS;SOURCES;PUBLIC;PRIVATE")
  set(source_dir ${PROJECT_SOURCE_DIR}/src/${arg_DIR})
  set(include_root ${CMAKE_BINARY_DIR}/include/${target})
  fanfoldr_link_headers(${include_root}/${arg_DIR} ${source_dir} ${arg_HEADERS})
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${source_dir}/)
    add_library(${target} STATIC ${arg_SOURCES})
    target_include_directories(${target} PUBLIC ${include_root})
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${include_root})
    target_link_libraries(${target} INTERFACE ${arg_PUBLIC})
  endif()
endfunction()

# Links each header of source_dir named in the list into link_dir, and nothing else.
function(fanfoldr_link_headers link_dir source_dir)
  file(REMOVE_RECURSE ${link_dir})
  file(MAKE_DIRECTORY ${link_dir})
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${source_dir}/${header})
      message(FATAL_ERROR "${source_dir}/${header} is listed but missing")
    endif()
    file(CREATE_LINK ${source_dir}/${header} ${link_dir}/${header} SYMBOLIC)
  endforeach()
endfunction()
