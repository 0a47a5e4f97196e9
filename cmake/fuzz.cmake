# The fuzz build: every module instrumented for coverage, with AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz targets add libFuzzer's main. Needs clang: the preset
# fuzz sets it up (cmake --preset fuzz).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "FANFOLDR_FUZZ needs clang (libFuzzer); set CMAKE_CXX_COMPILER=clang++")
endif()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -std=c++20)
check_cxx_source_compiles(
  "#include <source_location>
   int main() { return static_cast<int>(std::source_location::current().line()); }"
  FANFOLDR_HAS_SOURCE_LOCATION)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT FANFOLDR_HAS_SOURCE_LOCATION)
  add_compile_options(-include ${PROJECT_SOURCE_DIR}/fuzz/source_location_compat.hpp)
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                    -fsanitize=fuzzer-no-link)
add_link_options(-fsanitize=address,undefined)
