# Helpers shared by every folder's CMakeLists.txt.

# ax_test_compile_flags(target)
# The flags every test program and the shared precompiled header are compiled
# with. g++ takes a precompiled header only where the macros its headers test
# and the position-independence flag are the same as when it was made, so each
# test program gets the union of what the libraries' users need: -fPIC (Qt's
# programs must have it), threads and the large-file names (GLib's programs).
# The test programs' own code is compiled without optimisation (-O0 after the
# build type's flags): it drives the libraries, which keep the build's
# optimisation (-Og in the sanitizer build, see the root CMakeLists.txt), and
# g++ takes more than twice as long over the large test bodies at -O1 with
# the sanitizers (and longer still at -Og).
# In the sanitizer build the test programs' own code leaves out three of
# UndefinedBehaviorSanitizer's checks: null, alignment and vptr test every
# pointer and reference a test body touches, and at -O0 they make its code
# more than twice as large and take 40% of the compile of a large test
# program. A test that follows a null pointer still stops, at
# AddressSanitizer's SEGV report; every other check stays, and the libraries
# and programs under test keep all of them.
function(ax_test_compile_flags target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIC -pthread -O0)
  if(AX_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment,vptr)
  endif()
  target_compile_definitions(${target} PRIVATE _LARGEFILE64_SOURCE)
endfunction()

# ax_build_faster_tests(target)
# A test program's files are compiled in unity batches of AX_UNITY_BATCH
# (AX_UNITY_TESTS), so each batch parses the test framework's, Qt's and our
# own headers once, with the test framework and the standard headers
# precompiled once for all test programs (AX_PCH, the target ax_test_pch).
# File-local names of one folder's test files must then differ from file to
# file.
function(ax_build_faster_tests target)
  ax_test_compile_flags(${target})
  if(AX_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${AX_UNITY_BATCH})
    # In a batch every test file but the first counts as a header to g++,
    # which then warns of each fixture of a file's own anonymous namespace
    # that its tests derive from: those classes never leave the batch.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(AX_PCH)
    target_precompile_headers(${target} REUSE_FROM ax_test_pch)
  endif()
endfunction()

# ax_build_faster_library(target)
# A library's files are compiled in unity batches of AX_UNITY_LIB_BATCH
# (AX_UNITY_LIBS): the files of one folder share each batch, so their
# file-local names must differ from file to file.
function(ax_build_faster_library target)
  if(AX_UNITY_LIBS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${AX_UNITY_LIB_BATCH})
  endif()
endfunction()

# ax_add_test(NAME name SOURCES ... [LIBS ...])
# A GoogleTest executable registered with CTest; tests run from the source
# folder's testdata/ when it exists (AX_TESTDATA is defined to its path).
function(ax_add_test)
  if(NOT AX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ax_testing GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    AX_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
    AX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # GoogleTest's assertions are built to stand alone in an unbraced if (their
  # expansion starts with a switch that binds the else); g++ still calls that
  # an ambiguous else, a known false report that clang does not make.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${T_NAME} PRIVATE -Wno-dangling-else)
  endif()
  ax_build_faster_tests(${T_NAME})
  # One CTest test per suite, listed once the program is built (see
  # AxTestSuites.cmake); until then CTest shows the program as not built.
  string(REGEX REPLACE "_tests$" "" prefix "${T_NAME}")
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake")
  add_custom_command(TARGET ${T_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${T_NAME}> -DNAME=${prefix} -DOUT=${suites}
      -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/AxTestSuites.cmake
    BYPRODUCTS ${suites}
    VERBATIM)
  file(WRITE "${include}"
    "if(EXISTS [=[${suites}]=])\n  include([=[${suites}]=])\nelse()\n"
    "  add_test([=[${T_NAME}_NOT_BUILT]=] [=[${T_NAME}_NOT_BUILT]=])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# ax_add_fuzzer(NAME name SOURCES ... [LIBS ...])
# One fuzz target, whose checked-in corpus lives in fuzz/corpus/<name>/.
# With AX_FUZZ (clang) it is a libFuzzer program, run by make fuzz. In the test
# build the same source is linked with fuzz/replay_main.cpp instead, and the
# CTest test fuzz.<name> (label "fuzz") feeds it every corpus file under the
# sanitizers.
function(ax_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(corpus "${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME}")
  if(AX_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${F_NAME})
  elseif(AX_TESTS)
    # The replay harness is compiled once for every target.
    if(NOT TARGET ax_fuzz_replay_main)
      add_library(ax_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
      ax_test_compile_flags(ax_fuzz_replay_main)
    endif()
    add_executable(${F_NAME} ${F_SOURCES} $<TARGET_OBJECTS:ax_fuzz_replay_main>)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    # The replay harness drives the libraries, which keep the build's optimisation.
    ax_test_compile_flags(${F_NAME})
    add_dependencies(fuzzers ${F_NAME})
    add_test(NAME fuzz.${F_NAME} COMMAND ${F_NAME} ${corpus})
    set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS fuzz)
  endif()
endfunction()

# ax_runs_both_servers(target)
# The target starts both real server programs (testing/two_servers.h): they
# are built before it, and AX_SERVER_BINARY, AX_DIRSERVER_BINARY and
# AX_DIRECTORY_DTD name the two programs and the directory's DTD.
function(ax_runs_both_servers target)
  add_dependencies(${target} ambrix-server norvane-dirserver)
  target_compile_definitions(${target} PRIVATE
    AX_SERVER_BINARY="$<TARGET_FILE:ambrix-server>"
    AX_DIRSERVER_BINARY="$<TARGET_FILE:norvane-dirserver>"
    AX_DIRECTORY_DTD="${PROJECT_SOURCE_DIR}/directory/server/NorvaneDirectoryServerData.dtd")
endfunction()

# ax_add_bench(NAME name SOURCES ... [LIBS ...] [BOTH_SERVERS])
# BOTH_SERVERS: the benchmark runs both real server programs (ax_runs_both_servers).
function(ax_add_bench)
  cmake_parse_arguments(B "BOTH_SERVERS" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  add_dependencies(benchmarks ${B_NAME})
  # The sanitizer build of the tests compiles the benchmarks at -O0 and runs
  # each once in its smoke form (bench.<name>, label "bench"; AX_BENCH_SMOKE,
  # bench/bench_run.h: small sizes, short loops), which fails when a step of
  # it fails; no figure is judged. Their figures come from an optimised build.
  # There they share one precompiled header of the benchmark library's and
  # the standard library's headers (cmake/precompiled_bench.h): parsing them
  # was more than half of a benchmark's compile at -O0.
  if(AX_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    ax_test_compile_flags(${B_NAME})
    if(AX_PCH)
      if(NOT TARGET ax_bench_pch)
        if(NOT EXISTS "${CMAKE_BINARY_DIR}/ax_bench_pch.cpp")
          file(WRITE "${CMAKE_BINARY_DIR}/ax_bench_pch.cpp" "")
        endif()
        add_library(ax_bench_pch OBJECT "${CMAKE_BINARY_DIR}/ax_bench_pch.cpp")
        target_link_libraries(ax_bench_pch PRIVATE benchmark::benchmark)
        ax_test_compile_flags(ax_bench_pch)
        target_precompile_headers(ax_bench_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled_bench.h)
      endif()
      target_precompile_headers(${B_NAME} REUSE_FROM ax_bench_pch)
    endif()
  endif()
  if(AX_TESTS)
    add_test(NAME bench.${B_NAME} COMMAND ${B_NAME})
    set_tests_properties(bench.${B_NAME} PROPERTIES ENVIRONMENT "AX_BENCH_SMOKE=1" LABELS bench)
  endif()
  if(B_BOTH_SERVERS)
    ax_runs_both_servers(${B_NAME})
  endif()
endfunction()

# ax_folder_library(NAME name [DEPS ...] [TEST_DEPS ...] [SYSTEM_LIBS ...])
# The folder's library is every *.cpp beside this CMakeLists.txt except the
# *_test.cpp files; those form one test executable "<name>_tests".
function(ax_folder_library)
  cmake_parse_arguments(L "" "NAME" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(lib_sources "")
  set(test_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  if(NOT lib_sources)
    return()
  endif()
  add_library(${L_NAME} ${AX_LIBRARY_TYPE} ${lib_sources})
  ax_build_faster_library(${L_NAME})
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
  if(test_sources)
    ax_add_test(NAME ${L_NAME}_tests SOURCES ${test_sources} LIBS ${L_NAME} ${L_TEST_DEPS})
  endif()
endfunction()

# ax_add_to_every_program(dir source)
# Adds source to every executable defined in dir and the folders below it;
# the root CMakeLists.txt calls it once every folder has been added. The file
# is compiled on its own, outside the program's unity batches and precompiled
# header, so adding it leaves the batches as they were.
function(ax_add_to_every_program dir source)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${source})
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    ax_add_to_every_program(${folder} ${source})
  endforeach()
endfunction()
