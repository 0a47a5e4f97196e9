# The fuzz build: every module instrumented for coverage, with AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz targets add libFuzzer's main. Needs clang: the preset
# fuzz sets it up (cmake --preset fuzz).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "FANFOLDR_FUZZ needs clang (libFuzzer); set CMAKE_CXX_COMPILER=clang++")
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                    -fsanitize=fuzzer-no-link)
add_link_options(-fsanitize=address,undefined)
