# What every build that may be shipped gets.
#
# No build path in the binary: the names that source_location and the debug information carry
# are relative to the source tree, so two trees in two directories give the same bytes.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

# The distribution's hardening (Debian's hardening=+all). Not under the sanitizers, which bring
# checks of their own and report through the functions that fortification replaces, nor in a
# build without optimisation, where fortification does nothing and glibc warns about it.
if(NOT WIN32 AND NOT FANFOLDR_SANITIZE AND NOT FANFOLDR_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# A Windows executable carries its link time unless told not to.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
