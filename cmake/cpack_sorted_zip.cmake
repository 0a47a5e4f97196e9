# Run by cpack once the zip is made: the zip is written again with its members in sorted order,
# each with the time of SOURCE_DATE_EPOCH, so that it does not depend on the order in which a
# file system happens to list the staged files.
get_filename_component(staging_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
file(GLOB_RECURSE members RELATIVE "${staging_parent}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT members)
string(TIMESTAMP member_time "%Y-%m-%d %H:%M:%S UTC" UTC)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    file(REMOVE "${package}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${package}" --format=zip
                            "--mtime=${member_time}" -- ${members}
                    WORKING_DIRECTORY "${staging_parent}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not write ${package} again in sorted order")
    endif()
  endif()
endforeach()
