# Run by CTest before the tests (a test include file): lists a test program's suites and adds one test
# a suite, which runs the suite's tests in one process. Starting a sanitized program and checking it for
# leaks at its exit takes longer than most single tests, so a process a test would spend most of the
# run starting and ending processes.
#
# Set by the include file: HC_SUITE_PROGRAM (the test program), HC_SUITE_PREFIX (the tests' folder,
# which starts every test's name), HC_SUITE_TIMEOUT (seconds a suite may take), HC_SUITE_DIR (working
# folder), and optionally HC_SUITE_ENVIRONMENT_<suite> (variables added for that suite alone) and
# HC_SUITE_SHARES_<suite> (a number m of shares: the suite becomes m tests <prefix>.<suite>.1 .. .m, test s
# run with HC_SWEEP_SHARE=s/m, which the game tests' sweeps split their built-ins by, each test counted as
# HC_SUITE_SHARE_PROCESSORS_<suite> processors, the children it runs side by side). The tests run with
# the headless drivers: no display or sound card is needed.
set(suite_environment "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LP_NUM_THREADS=2")

execute_process(
  COMMAND env ${suite_environment} "${HC_SUITE_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${HC_SUITE_DIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE listed
  TIMEOUT 60)
if(NOT listed EQUAL 0)
  # The listing itself becomes the test, so the run fails and shows why.
  add_test("${HC_SUITE_PREFIX}.list" env ${suite_environment} "${HC_SUITE_PROGRAM}" --gtest_list_tests)
  set_tests_properties("${HC_SUITE_PREFIX}.list" PROPERTIES WORKING_DIRECTORY "${HC_SUITE_DIR}")
  return()
endif()

# A suite's line is its name and a dot at the start of a line (parameter notes after "  #" dropped);
# its tests' lines are indented.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." suites "${listing}")
foreach(suite IN LISTS suites)
  string(STRIP "${suite}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  set(name "${HC_SUITE_PREFIX}.${suite}")
  set(environment ${suite_environment} ${HC_SUITE_ENVIRONMENT_${suite}})
  if(NOT HC_SUITE_SHARES_${suite})
    add_test("${name}" "${HC_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES
      WORKING_DIRECTORY "${HC_SUITE_DIR}"
      TIMEOUT ${HC_SUITE_TIMEOUT}
      ENVIRONMENT "${environment}")
    continue()
  endif()
  foreach(share RANGE 1 ${HC_SUITE_SHARES_${suite}})
    add_test("${name}.${share}" "${HC_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}.${share}" PROPERTIES
      WORKING_DIRECTORY "${HC_SUITE_DIR}"
      TIMEOUT ${HC_SUITE_TIMEOUT}
      PROCESSORS ${HC_SUITE_SHARE_PROCESSORS_${suite}}
      ENVIRONMENT "${environment};HC_SWEEP_SHARE=${share}/${HC_SUITE_SHARES_${suite}}")
  endforeach()
endforeach()
