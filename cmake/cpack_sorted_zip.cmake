# Run by cpack once the zip is made: the zip is written again by Info-ZIP's zip, its members in
# sorted order, each with the time of SOURCE_DATE_EPOCH and no extra field (access times, owner),
# so that the bytes depend neither on the order in which a file system lists the staged files
# nor on when and by whom they were built. DOS times are local times: the zone is fixed too.
get_filename_component(staging_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
file(GLOB_RECURSE members RELATIVE "${staging_parent}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT members)
string(TIMESTAMP epoch "%s" UTC)
foreach(member IN LISTS members)
  execute_process(COMMAND touch -d @${epoch} ${member} WORKING_DIRECTORY "${staging_parent}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    file(REMOVE "${package}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D -9 "${package}" ${members}
                    WORKING_DIRECTORY "${staging_parent}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
