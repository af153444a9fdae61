# Flags and helpers shared by every folder.

set(PTV_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# A warning fails the build of our own targets only: the headers of the
# libraries we use come in as system headers (imported targets), whose
# warnings the compiler does not show.
if(PTV_WERROR)
  list(APPEND PTV_WARNINGS -Werror)
endif()

if(PTV_TSAN AND (PTV_SANITIZE OR PTV_FUZZ))
  message(FATAL_ERROR "PTV_TSAN does not go with PTV_SANITIZE or PTV_FUZZ: use a build folder of its own")
endif()
if(PTV_SANITIZE OR PTV_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PTV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(PTV_FUZZ)
  # Every library is instrumented for coverage; only harnesses link the fuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# ptv_target_warnings(<target>): our own code builds without warnings.
function(ptv_target_warnings target)
  target_compile_options(${target} PRIVATE ${PTV_WARNINGS})
endfunction()

# ptv_add_library(<name> [STATIC|SHARED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Include paths are rooted at the repository top, so headers are named by their folder:
#   #include "platform/registry.h"
function(ptv_add_library name)
  cmake_parse_arguments(A "STATIC;SHARED" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  ptv_target_warnings(${name})
endfunction()

# ptv_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One executable per test group, registered with CTest. Every test runs with
# its own HOME and XDG folders under the build tree, so no test can touch the
# user's real settings, registry or logs.
function(ptv_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  ptv_target_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  set(timeout 600)
  if(A_TIMEOUT)
    set(timeout ${A_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    LABELS "${A_LABELS}"
    ENVIRONMENT "HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/run;QT_QPA_PLATFORM=offscreen;PTV_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;PTV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# ptv_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS dir])
# A libFuzzer harness (LLVMFuzzerTestOneInput). Built only in the clang fuzz
# configuration (-DPTV_FUZZ=ON), into <build>/fuzz/bin; scripts/fuzz-smoke
# runs every harness for a few seconds. CORPUS is a folder of seed inputs.
function(ptv_add_fuzzer name)
  if(NOT PTV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/bin)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(A_CORPUS)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/bin/${name}.corpus "${A_CORPUS}")
  endif()
  add_dependencies(fuzzers ${name})
endfunction()
