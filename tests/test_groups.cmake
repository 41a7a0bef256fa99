# Read by ctest before it runs: one ctest entry for every group of up to six
# tests of a suite, and one for each test of a parameterized suite (the long
# round trips) but the short ones named below. Each start of the sanitized test binary costs more than most of
# its tests, so a start per test would spend half the run starting up.
# TEST_EXECUTABLE names the binary.
set(group_size 6)
set(longest_suites "/EndToEndChip$|^Parts/Pic30RoundTrip$|^WholeChip/JedecFlashUpperHalf$")
# Parameterized suites of short cases (a second or less each, a row per family
# key): grouped as plain suites are.
set(short_param_suites "^Keys/Registry")

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  # A binary that cannot even list its tests fails as a test of its own.
  add_test(quolvender_tests_list "${TEST_EXECUTABLE}" --gtest_list_tests)
  return()
endif()

# Parameter texts ("  # GetParam() = ...") may hold list separators: drop them first.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suite "")
set(names "")

macro(add_suite_group)
  list(LENGTH names count)
  if(count GREATER 0)
    list(GET names 0 first)
    list(JOIN names ":" filter)
    if(suite MATCHES "/" AND NOT suite MATCHES "${short_param_suites}")
      add_test("${filter}" "${TEST_EXECUTABLE}" "--gtest_filter=${filter}")
      # Round trips first: they are the long ones, and the longest of them
      # (whole chips end to end, a minute or two each) before all others, so
      # none of them starts last and leaves the other cores idle.
      if(suite MATCHES "${longest_suites}")
        set_tests_properties("${filter}" PROPERTIES COST 1000)
      else()
        set_tests_properties("${filter}" PROPERTIES COST 100)
      endif()
    else()
      set(name "${first}")
      if(count GREATER 1)
        math(EXPR more "${count} - 1")
        string(APPEND name " (+${more})")
      endif()
      add_test("${name}" "${TEST_EXECUTABLE}" "--gtest_filter=${filter}")
      set_tests_properties("${name}" PROPERTIES COST ${count})
    endif()
    set(names "")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(next_suite "${CMAKE_MATCH_1}")
    add_suite_group()
    set(suite "${next_suite}")
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND names "${suite}.${CMAKE_MATCH_1}")
    list(LENGTH names count)
    if((suite MATCHES "/" AND NOT suite MATCHES "${short_param_suites}") OR count EQUAL group_size)
      add_suite_group()
    endif()
  endif()
endforeach()
add_suite_group()
