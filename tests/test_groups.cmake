# Read by ctest before it runs: registers the tests of the binary in groups,
# each group one start of it. A start of the sanitized binary costs more than
# most of its tests (a fifth of a second of loading, registering and leak
# checking), so ctest starts it once per group rather than once per test:
# - plain suites go together, whole suites one after another, up to
#   `group_size` tests to a start; a larger suite is cut into parts;
# - the round trips of a parameterized suite run `round_trip_group_size` to a
#   start, each case of the longest on its own;
# - the registry-wide tables (a short row per family key) `row_group_size`.
# On a fresh clone ctest has no times of its own yet and starts the groups in
# order of COST: the longest round trips first, then the other round trips,
# the tables and the plain suites that run long, and the short groups last,
# so that none of the long ones starts at the end and leaves a core idle.
# TEST_EXECUTABLE names the binary.
set(group_size 30)
set(round_trip_group_size 4)
set(row_group_size 24)
set(longest_suites "/EndToEndChip$|^Parts/Pic30RoundTrip$|^WholeChip/JedecFlashUpperHalf$")
# Parameterized suites of short cases, a row per family key.
set(table_suites "^Keys/Registry")
# Plain suites whose tests are round trips of half a minute and more: in
# groups of their own, started with the round trips.
set(long_plain_suites
  "^(C8051C2|WinbondModules|RegisterFlashTest|Sn8p2RoundTrip|EpromModules|At89SerialModules|PageEepromTest|PageFlashTest|P89ByteModules|DsramTest)$")
set(long_plain_group_size 6)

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

# The suites in listing order: suite_<i> its name, tests_<i> its test names.
set(suites 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(current ${suites})
    math(EXPR suites "${suites} + 1")
    set(suite_${current} "${CMAKE_MATCH_1}")
    set(tests_${current} "")
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND tests_${current} "${suite_${current}}.${CMAKE_MATCH_1}")
  endif()
endforeach()

# One start of the binary for `filters` (gtest filter patterns) holding `count`
# tests, named after the first of them.
function(add_group first count cost filters)
  list(JOIN filters ":" filter)
  set(name "${first}")
  if(count GREATER 1)
    math(EXPR more "${count} - 1")
    string(APPEND name " (+${more})")
  endif()
  add_test("${name}" "${TEST_EXECUTABLE}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endfunction()

# The tests of `names` in starts of at most `size`, each costing `per_test` a test.
function(add_parts names size per_test)
  set(part "")
  foreach(test IN LISTS names)
    list(APPEND part "${test}")
    list(LENGTH part count)
    if(count EQUAL size)
      list(GET part 0 first)
      math(EXPR cost "${count} * ${per_test}")
      add_group("${first}" ${count} ${cost} "${part}")
      set(part "")
    endif()
  endforeach()
  list(LENGTH part count)
  if(count GREATER 0)
    list(GET part 0 first)
    math(EXPR cost "${count} * ${per_test}")
    add_group("${first}" ${count} ${cost} "${part}")
  endif()
endfunction()

# Whole plain suites gathered for one start.
set(pending "")
set(pending_first "")
set(pending_count 0)
macro(flush_pending)
  if(pending_count GREATER 0)
    add_group("${pending_first}" ${pending_count} ${pending_count} "${pending}")
  endif()
  set(pending "")
  set(pending_first "")
  set(pending_count 0)
endmacro()

if(suites GREATER 0)
  math(EXPR last "${suites} - 1")
  foreach(i RANGE ${last})
    set(suite "${suite_${i}}")
    set(names "${tests_${i}}")
    list(LENGTH names count)
    if(count EQUAL 0)
      continue()
    endif()
    if(suite MATCHES "${longest_suites}")
      add_parts("${names}" 1 1000)
    elseif(suite MATCHES "${table_suites}")
      add_parts("${names}" ${row_group_size} 10)
    elseif(suite MATCHES "/")
      add_parts("${names}" ${round_trip_group_size} 100)
    elseif(suite MATCHES "${long_plain_suites}")
      add_parts("${names}" ${long_plain_group_size} 100)
    elseif(count GREATER group_size)
      add_parts("${names}" ${group_size} 1)
    else()
      math(EXPR total "${pending_count} + ${count}")
      if(total GREATER group_size)
        flush_pending()
      endif()
      if(pending_count EQUAL 0)
        list(GET names 0 pending_first)
      endif()
      list(APPEND pending "${suite}.*")
      math(EXPR pending_count "${pending_count} + ${count}")
    endif()
  endforeach()
endif()
flush_pending()
