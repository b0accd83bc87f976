# One helper per kind of target, so that every package is laid out alike:
#   src/*.cpp            the package library (src/main.cpp is the program, if any)
#   tests/**/*_test.cpp  one GoogleTest executable per package
#   tests/**/*_bench.cpp one Google Benchmark executable per package
#   tests/**/*_fuzz.cpp  one libFuzzer target per file (QZ_FUZZ builds only)
#   tests/support/**.cpp test-only helpers (fixture writers) shared by the above
# Tests, benchmarks and fuzzers may sit in sub-folders that mirror src/.

if(QZ_FUZZ)
  set(QZ_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${QZ_SAN_FLAGS} -fsanitize=fuzzer-no-link)
  add_link_options(${QZ_SAN_FLAGS})
  set(QZ_TESTS OFF)
  set(QZ_BENCHMARKS OFF)
  set(QZ_FUZZ_SECONDS 10 CACHE STRING "Time each fuzz target runs in the test run")
elseif(QZ_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QZ_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# Test sources (and the test support) are built for a fast build rather than
# fast code: -Og, while the code under test keeps its own optimisation (a
# Debug build keeps -O0).
# Each package's tests share one precompiled header of GoogleTest, libfmt
# and the standard headers most of them include.
option(QZ_PCH "Precompiled headers for the tests" ON)
set(QZ_TEST_OPTIMISE $<$<NOT:$<CONFIG:Debug>>:-Og>)
# The tests, benchmarks and test support carry line tables only (-g1): a
# backtrace and a breakpoint still find their lines, and full debug
# information would cost about a third of their compile time and most of the
# test programs' size. The code under test keeps the build's own; a Debug
# build and the sanitizer builds keep the build's own everywhere (the test
# script gives its sanitizer, thread and fuzz builds line tables, which name
# every frame of a report).
if(QZ_SANITIZE OR QZ_TSAN OR QZ_FUZZ)
  set(QZ_TEST_DEBUG_INFO "")
else()
  set(QZ_TEST_DEBUG_INFO $<$<NOT:$<CONFIG:Debug>>:-g1>)
endif()
set(QZ_TEST_PCH_HEADERS
  <gtest/gtest.h> <fmt/format.h>
  <algorithm> <array> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <optional> <set> <span>
  <string> <string_view> <vector>)

# The build's own folders, for the program's fallback data paths and for the
# tests' fixtures. They sit in one generated header rather than on every
# compile line, so that objects built in two checkouts are alike and a shared
# compiler cache serves both.
set(QZ_BUILD_PATHS_DIR ${CMAKE_BINARY_DIR}/include/build_paths)
file(CONFIGURE OUTPUT ${QZ_BUILD_PATHS_DIR}/qz_build_paths.hpp CONTENT
"#pragma once
#define QZ_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"
#define QZ_BINARY_DIR \"${CMAKE_BINARY_DIR}\"
#define QZ_TEST_TMP \"${CMAKE_BINARY_DIR}/test-tmp\"
// The last asset folder candidate: the source tree's own, for runs from the build tree.
#define QZ_BUILD_ASSET_DIR \"${PROJECT_SOURCE_DIR}/assets\"
")

# qz_package(<target> [DEPS libs...] [PROGRAM <name>] [TEST_DEPS libs...] [TEST_ENV NAME=value...])
function(qz_package target)
  cmake_parse_arguments(P "" "PROGRAM" "DEPS;TEST_DEPS;TEST_ENV" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
  list(FILTER srcs EXCLUDE REGEX "/src/main\\.cpp$")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    # A combined-sources build puts sixteen of a library's sources in each
    # batch: their headers are read and their inline code compiled once for
    # sixteen, which takes about a quarter off the engine's compile time at a
    # peak below the heaviest test batch (see QZ_JOB_MIB). The tests keep
    # batches of eight.
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
    set(vis PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(vis INTERFACE)
  endif()
  # Includes are spelled from the repository root ("qz-formats/src/..."), but
  # a target sees only the packages it links: build/include/<target>/ holds
  # <package>/src, a link to this package's sources, and the include folders
  # travel along the link dependencies. The tests' own folder is a second
  # one, seen by the tests, benchmarks and fuzzers of this package and by
  # those that link its test support.
  get_filename_component(pkg ${dir} NAME)
  set(inc ${CMAKE_BINARY_DIR}/include/${target})
  set(test_inc ${CMAKE_BINARY_DIR}/include/${target}_tests)
  file(MAKE_DIRECTORY ${inc}/${pkg} ${test_inc}/${pkg})
  file(CREATE_LINK ${dir}/src ${inc}/${pkg}/src SYMBOLIC)
  file(CREATE_LINK ${dir}/tests ${test_inc}/${pkg}/tests SYMBOLIC)
  target_include_directories(${target} ${vis} ${inc})
  target_link_libraries(${target} ${vis} ${P_DEPS})
  target_include_directories(${target} ${vis} ${QZ_BUILD_PATHS_DIR})

  if(P_PROGRAM AND EXISTS ${dir}/src/main.cpp AND NOT QZ_FUZZ)
    add_executable(${P_PROGRAM} ${dir}/src/main.cpp)
    target_link_libraries(${P_PROGRAM} PRIVATE ${target})
  endif()

  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp)
  # Support sources built on GoogleTest (the tests' rigs and fixtures: the
  # source or its own header includes it) are compiled once, into the
  # package's test program, for its tests alone; the rest make the support
  # library that benchmarks, fuzz targets and other packages' tests link.
  set(test_rigs "")
  foreach(f ${support})
    string(REGEX REPLACE "\\.cpp$" ".hpp" own_header ${f})
    set(uses_gtest "")
    foreach(file ${f} ${own_header})
      if(EXISTS ${file} AND NOT uses_gtest)
        file(STRINGS ${file} uses_gtest REGEX "^#include <gtest/" LIMIT_COUNT 1)
      endif()
    endforeach()
    if(uses_gtest)
      list(APPEND test_rigs ${f})
    endif()
  endforeach()
  if(test_rigs)
    list(REMOVE_ITEM support ${test_rigs})
  endif()
  set(support_target "")
  if(support AND (QZ_TESTS OR QZ_BENCHMARKS OR QZ_FUZZ))
    add_library(${target}_test_support STATIC ${support})
    target_link_libraries(${target}_test_support PUBLIC ${target} ${P_TEST_DEPS})
    target_include_directories(${target}_test_support PUBLIC ${test_inc})
    target_compile_options(${target}_test_support PRIVATE ${QZ_TEST_DEBUG_INFO})
    # Fixture writers and rigs are test code too (the benchmarks time the
    # libraries, not their inputs' writers); the fuzz targets keep theirs fast.
    if(NOT QZ_FUZZ)
      target_compile_options(${target}_test_support PRIVATE ${QZ_TEST_OPTIMISE})
    endif()
    set(support_target ${target}_test_support)
  endif()

  if(QZ_TESTS AND (NOT QZ_TEST_PACKAGES OR target IN_LIST QZ_TEST_PACKAGES))
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    if(QZ_TEST_SOURCES)
      list(FILTER tests INCLUDE REGEX "${QZ_TEST_SOURCES}")
    endif()
    if(tests)
      add_executable(${target}_tests ${tests} ${test_rigs})
      target_link_libraries(${target}_tests PRIVATE ${target} ${support_target} ${P_TEST_DEPS}
                            GTest::gtest GTest::gmock GTest::gtest_main)
      target_include_directories(${target}_tests PRIVATE ${test_inc})
      target_compile_options(${target}_tests PRIVATE ${QZ_TEST_OPTIMISE} ${QZ_TEST_DEBUG_INFO})
      if(QZ_PCH)
        target_precompile_headers(${target}_tests PRIVATE ${QZ_TEST_PCH_HEADERS})
      endif()
      # Every test runs headless. The discovered tests' properties lose the
      # separators of a list value (only the first of several ENVIRONMENT
      # entries would survive), so the variables are set by running each
      # test through env instead.
      set_target_properties(${target}_tests PROPERTIES CROSSCOMPILING_EMULATOR
        "env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LIBGL_ALWAYS_SOFTWARE=1;${P_TEST_ENV}")
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES LABELS unit)
    endif()
  endif()

  if(QZ_BENCHMARKS AND NOT QZ_FUZZ)
    file(GLOB_RECURSE benches CONFIGURE_DEPENDS ${dir}/tests/*_bench.cpp)
    if(benches)
      add_executable(${target}_bench ${benches})
      target_link_libraries(${target}_bench PRIVATE ${target} ${support_target} ${P_TEST_DEPS}
                            benchmark::benchmark benchmark::benchmark_main)
      target_include_directories(${target}_bench PRIVATE ${test_inc})
      target_compile_options(${target}_bench PRIVATE ${QZ_TEST_DEBUG_INFO})
    endif()
  endif()

  if(QZ_FUZZ)
    file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS ${dir}/tests/*_fuzz.cpp)
    foreach(f ${fuzzers})
      get_filename_component(name ${f} NAME_WE)
      add_executable(${name} ${f})
      target_link_libraries(${name} PRIVATE ${target} ${support_target} ${P_TEST_DEPS})
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      target_include_directories(${name} PRIVATE ${test_inc})
      # New inputs go to the build tree; tests/fuzz-seeds/<name>/ (if any) seeds the run
      # (beside the seeds a target writes itself), and tests/fuzz-seeds/<name>.dict
      # (if any) gives the format's magic words and keywords.
      set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
      file(MAKE_DIRECTORY ${corpus})
      set(seeds "")
      if(IS_DIRECTORY ${dir}/tests/fuzz-seeds/${name})
        set(seeds ${dir}/tests/fuzz-seeds/${name})
      endif()
      set(dict "")
      if(EXISTS ${dir}/tests/fuzz-seeds/${name}.dict)
        set(dict -dict=${dir}/tests/fuzz-seeds/${name}.dict)
      endif()
      add_test(NAME fuzz.${name}
               COMMAND ${name} -max_total_time=${QZ_FUZZ_SECONDS} -rss_limit_mb=2048
                       -timeout=10 -print_final_stats=1 ${dict} ${corpus} ${seeds})
      set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
    endforeach()
  endif()
endfunction()
