# Prints, one a line, what Ninja must build so that a selection of tests can run: every file of
# the build tree that a selected test's command or environment names and that Ninja knows how
# to make. A test program's own dependencies (plug-ins, tools it starts) come with it, because
# Ninja builds a target's dependencies before the target.
#
#   cmake -DBUILD_DIR=<build tree> -DTESTS=<ctest --show-only=json-v1 output>
#         -DOUTPUTS=<ninja -t targets all output> -P test-targets.cmake
#
# The commands are read from the tree's CTestTestfile.cmake files rather than from ctest's JSON,
# which leaves out the command of a test whose program is not built yet.
cmake_minimum_required(VERSION 3.22)
foreach(var BUILD_DIR TESTS OUTPUTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "test-targets.cmake: ${var} is not set")
  endif()
endforeach()

file(REAL_PATH "${BUILD_DIR}" build_dir)

# What the tree's test files declare: each test's command and environment.
function(add_test name)
  set_property(GLOBAL PROPERTY "zqr_test_words_${name}" "${ARGN}")
endfunction()
function(set_tests_properties)
  set(names "")
  set(at_properties FALSE)
  set(key "")
  foreach(word IN LISTS ARGN)
    if(NOT at_properties)
      if(word STREQUAL "PROPERTIES")
        set(at_properties TRUE)
      else()
        list(APPEND names "${word}")
      endif()
    elseif(key STREQUAL "")
      set(key "${word}")
    else()
      if(key STREQUAL "ENVIRONMENT")
        foreach(name IN LISTS names)
          set_property(GLOBAL APPEND PROPERTY "zqr_test_words_${name}" "${word}")
        endforeach()
      endif()
      set(key "")
    endif()
  endforeach()
endfunction()
macro(subdirs)
  foreach(zqr_subdir ${ARGN})
    include("${CMAKE_CURRENT_LIST_DIR}/${zqr_subdir}/CTestTestfile.cmake")
  endforeach()
endmacro()
include("${build_dir}/CTestTestfile.cmake")

file(STRINGS "${OUTPUTS}" output_lines)
set(outputs "")
foreach(line IN LISTS output_lines)
  string(REGEX REPLACE ": [^:]*$" "" path "${line}")
  list(APPEND outputs "${path}")
endforeach()

set(wanted "")
file(READ "${TESTS}" json)
string(JSON test_count LENGTH "${json}" tests)
if(test_count GREATER 0)
  math(EXPR last "${test_count} - 1")
  foreach(t RANGE ${last})
    string(JSON name GET "${json}" tests ${t} name)
    get_property(words GLOBAL PROPERTY "zqr_test_words_${name}")
    foreach(word IN LISTS words)
      string(REGEX REPLACE "^[A-Za-z_][A-Za-z0-9_]*=" "" word "${word}") # an environment entry
      if(NOT IS_ABSOLUTE "${word}")
        continue()
      endif()
      file(REAL_PATH "${word}" path)
      string(FIND "${path}" "${build_dir}/" at)
      if(NOT at EQUAL 0)
        continue()
      endif()
      file(RELATIVE_PATH relative "${build_dir}" "${path}")
      if(relative IN_LIST outputs AND NOT relative IN_LIST wanted)
        list(APPEND wanted "${relative}")
      endif()
    endforeach()
  endforeach()
endif()

foreach(path IN LISTS wanted)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${path}")
endforeach()
