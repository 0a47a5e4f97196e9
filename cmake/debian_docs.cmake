# The documents that an installed fanfoldr carries, made from the sources at build time: the
# manual page and the changelog gzipped as Debian wants them (best compression, no name or time
# stamp, so the bytes depend on the text alone), and the licence in Debian's machine-readable
# copyright format.
set(manual_gz ${CMAKE_BINARY_DIR}/fanfoldr.1.gz)
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
foreach(pair "fanfoldr.1;${manual_gz}" "packaging/changelog;${changelog_gz}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/${source} ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
endforeach()
add_custom_target(fanfoldr_docs ALL DEPENDS ${manual_gz} ${changelog_gz})

# The MIT licence is the one the copyright format calls Expat; its text is LICENSE's from the
# permission notice on, one blank indented, an empty line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(FIND "${license_text}" "Permission is hereby granted" notice_start)
string(SUBSTRING "${license_text}" ${notice_start} -1 license_notice)
string(STRIP "${license_notice}" license_notice)
string(REPLACE "\n\n" "\n.\n" license_notice "${license_notice}")
string(REPLACE "\n" "\n " license_notice "${license_notice}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(debian_copyright ${CMAKE_BINARY_DIR}/copyright)
file(WRITE ${debian_copyright}.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: fanfoldr

Files: *
Copyright: ${CMAKE_MATCH_1}
License: Expat
Comment: The MIT licence, as in the file LICENSE of the source.

License: Expat
 ${license_notice}
")
file(COPY_FILE ${debian_copyright}.new ${debian_copyright} ONLY_IF_DIFFERENT)
file(REMOVE ${debian_copyright}.new)

file(GLOB fanfoldr_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.*)
