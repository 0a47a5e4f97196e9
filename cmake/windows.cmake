# The Windows implementation of the seam, fanfoldr.exe and the zip. Windows programs run under
# Wine through cmake/wine-run, in this build's prefix (build-windows/wineprefix).
fanfoldr_module(fanfoldr_system_windows DIR system/windows
  HEADERS console_cells.hpp console_io.hpp error_table.hpp files.hpp full_write.hpp oem_text.hpp
          platform.hpp wide_names.hpp
  SOURCES console_cells.cpp console_io.cpp error_table.cpp files.cpp oem_text.cpp platform.cpp
          wide_names.cpp
  PUBLIC fanfoldr_screen fanfoldr_system shell32
  PRIVATE fanfoldr_base fanfoldr_failures)

# The application manifest goes in as a resource: long paths, and the code page of narrow calls.
enable_language(RC)
add_executable(fanfoldr src/driver/main_windows.cpp src/driver/fanfoldr.rc)
set_property(SOURCE src/driver/fanfoldr.rc APPEND PROPERTY OBJECT_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/driver/fanfoldr.exe.manifest)
target_link_libraries(fanfoldr PRIVATE fanfoldr_driver fanfoldr_options fanfoldr_screen
                                       fanfoldr_system_windows)
target_compile_definitions(fanfoldr PRIVATE FANFOLDR_VERSION="${PROJECT_VERSION}")
set_target_properties(fanfoldr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The zip a Windows user unpacks, made by `cpack -G ZIP` here: fanfoldr.exe, the README for
# Windows, the manual rendered from the manual page's source with its Windows text, the licence
# and the examples; the text files with CR LF line ends, as Notepad and `type` want them.
set(manual_text ${CMAKE_BINARY_DIR}/MANUAL.txt)
set(readme_text ${CMAKE_BINARY_DIR}/README.txt)
set(license_text ${CMAKE_BINARY_DIR}/LICENSE.txt)
add_custom_command(
  OUTPUT ${manual_text}
  COMMAND sh -c "groff -man -Tascii -P-cbou -rwindows=1 \"$0\" | sed 's/$/\\r/' > \"$1\""
          ${PROJECT_SOURCE_DIR}/fanfoldr.1 ${manual_text}
  DEPENDS ${PROJECT_SOURCE_DIR}/fanfoldr.1
  COMMENT "Formatting the manual for Windows as plain text"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${CMAKE_BINARY_DIR}/README-windows.txt @ONLY)
foreach(pair "${CMAKE_BINARY_DIR}/README-windows.txt;${readme_text}"
             "${PROJECT_SOURCE_DIR}/LICENSE;${license_text}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "sed 's/$/\\r/' \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endforeach()
add_custom_target(fanfoldr_windows_texts ALL DEPENDS ${manual_text} ${readme_text} ${license_text})

install(TARGETS fanfoldr RUNTIME DESTINATION .)
install(FILES ${readme_text} ${manual_text} ${license_text} DESTINATION .)
file(GLOB fanfoldr_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.*)
install(FILES ${fanfoldr_examples} DESTINATION examples)
set(CPACK_PACKAGE_NAME fanfoldr)
set(CPACK_PACKAGE_VENDOR "Fanfoldr developers")
set(CPACK_PACKAGE_FILE_NAME fanfoldr-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_FANFOLDR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_source_date.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_sorted_zip.cmake)
include(CPack)
