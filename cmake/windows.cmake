# The Windows implementation of the seam, fanfoldr.exe, the wrappers that run Windows programs
# under Wine for the tests, and the zip.
fanfoldr_module(fanfoldr_system_windows DIR system/windows
  HEADERS console_cells.hpp console_io.hpp error_table.hpp files.hpp full_write.hpp oem_text.hpp
          platform.hpp wide_names.hpp
  SOURCES console_cells.cpp console_io.cpp error_table.cpp files.cpp oem_text.cpp platform.cpp
          wide_names.cpp
  PUBLIC fanfoldr_screen fanfoldr_system shell32
  PRIVATE fanfoldr_base)

add_executable(fanfoldr src/driver/main_windows.cpp)
target_link_libraries(fanfoldr PRIVATE fanfoldr_driver fanfoldr_options fanfoldr_screen
                                       fanfoldr_system_windows)
target_compile_definitions(fanfoldr PRIVATE FANFOLDR_VERSION="${PROJECT_VERSION}")
set_target_properties(fanfoldr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Wine in this build's own prefix, for the tests of the Linux build that run Windows programs.
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine-run CONTENT
     "#!/bin/sh\nexec '${PROJECT_SOURCE_DIR}/cmake/wine-run' '${wine_prefix}' \"$@\"\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fanfoldr-wine CONTENT
     "#!/bin/sh\nexec '${CMAKE_BINARY_DIR}/wine-run' '${CMAKE_BINARY_DIR}/fanfoldr.exe' \"$@\"\n")
file(CHMOD ${CMAKE_BINARY_DIR}/wine-run ${CMAKE_BINARY_DIR}/fanfoldr-wine PERMISSIONS OWNER_READ
     OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The zip a Windows user unpacks, made by `cpack -G ZIP` here: fanfoldr.exe, the README, and the
# manual page as plain text with CR LF line ends.
set(manual_text ${CMAKE_BINARY_DIR}/fanfoldr-manual.txt)
add_custom_command(
  OUTPUT ${manual_text}
  COMMAND sh -c "groff -man -Tascii -P-cbou \"$0\" | sed 's/$/\\r/' > \"$1\""
          ${PROJECT_SOURCE_DIR}/fanfoldr.1 ${manual_text}
  DEPENDS ${PROJECT_SOURCE_DIR}/fanfoldr.1
  COMMENT "Formatting the manual page as plain text"
  VERBATIM)
add_custom_target(fanfoldr_manual_text ALL DEPENDS ${manual_text})

install(TARGETS fanfoldr RUNTIME DESTINATION .)
install(FILES README.md ${manual_text} DESTINATION .)
set(CPACK_PACKAGE_NAME fanfoldr)
set(CPACK_PACKAGE_VENDOR "Fanfoldr developers")
set(CPACK_PACKAGE_FILE_NAME fanfoldr-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
