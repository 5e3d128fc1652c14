# cmake -DEXE=program -DNAME=prefix -DOUT=file -DWORKDIR=folder [-DGROUP=n] -P AxTestSuites.cmake
# Lists the test program's suites (--gtest_list_tests) and writes CTest tests
# into OUT, each running GROUP suites in listing order (default 4) in one
# start of the program in WORKDIR: "<NAME>.<Suite1>+<Suite2>..." with
# --gtest_filter=<Suite1>.*:<Suite2>.*. A start of a sanitizer build's program
# costs about a CPU-second, and several hundred suites share a few dozen
# programs; the suites of a group share one start, a failure still names its
# suite, and `ctest -R <Suite>` still finds it.
if(NOT GROUP)
  set(GROUP 4)
endif()
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 300)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot;
  # its cases follow indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(content "")
list(LENGTH suites count)
set(first 0)
while(first LESS count)
  math(EXPR last "${first} + ${GROUP} - 1")
  if(last GREATER_EQUAL count)
    math(EXPR last "${count} - 1")
  endif()
  set(names "")
  set(filter "")
  foreach(i RANGE ${first} ${last})
    list(GET suites ${i} suite)
    list(APPEND names "${suite}")
    list(APPEND filter "${suite}.*")
  endforeach()
  list(JOIN names "+" test)
  list(JOIN filter ":" filter)
  set(test "${NAME}.${test}")
  string(APPEND content
    "add_test([=[${test}]=] [=[${EXE}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${test}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=]"
    " ENVIRONMENT [=[TZ=UTC;LC_ALL=C.UTF-8]=])\n")
  math(EXPR first "${last} + 1")
endwhile()
file(WRITE "${OUT}" "${content}")
