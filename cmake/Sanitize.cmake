# The sanitizer build's settings (cmake -C cmake/Sanitize.cmake), shared by tools/test.sh and
# tools/fuzz.sh: clang under AddressSanitizer and UndefinedBehaviorSanitizer, whose one build makes
# both the test programs and the libFuzzer targets.
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(HV_SANITIZE ON CACHE BOOL "")
set(HV_BUILD_BENCH OFF CACHE BOOL "")
