# cmake -DEXE=program -DNAME=prefix -DOUT=file -DWORKDIR=folder -P AxTestSuites.cmake
# Lists the test program's suites (--gtest_list_tests) and writes one CTest
# test per suite into OUT: "<NAME>.<Suite>", which runs the program with
# --gtest_filter=<Suite>.* in WORKDIR. A process per suite rather than per
# case: the cases of a suite share one start of the program (and whatever
# the suite sets up once), and a failure still names its suite.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 300)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot;
  # its cases follow indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(test "${NAME}.${suite}")
    string(APPEND content
      "add_test([=[${test}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${test}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=]"
      " ENVIRONMENT [=[TZ=UTC;LC_ALL=C.UTF-8]=])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
