# 'pip install --no-build-isolation .' from the checkout, with no package index, into a scratch prefix
# (pip --prefix; NumPy is found installed): the module imports from there and reads a PGM through the
# libtessaly-codecs.so that the wheel carries beside it. The CMake build folder (PIP_BUILD_DIR) is kept
# between runs, so only the first one compiles the core.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DPIP_BUILD_DIR=... [-DLAUNCHER=ccache] -P PipInstall.cmake
cmake_policy(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND /usr/bin/python3 -m pip --version RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  message("skipped: no pip for /usr/bin/python3 (Debian: python3-pip)")
  return()  # the test's SKIP_REGULAR_EXPRESSION
endif()
# Only what is installed: no index, no links, no configuration of this machine's.
set(env --unset=PYTHONPATH --unset=PYTHONHOME --unset=PYTHONUSERBASE --unset=PIP_FIND_LINKS
  --unset=PIP_INDEX_URL --unset=PIP_EXTRA_INDEX_URL PIP_CONFIG_FILE=/dev/null PIP_NO_CACHE_DIR=1
  "TESSALY_BUILD_DIR=${PIP_BUILD_DIR}" "HOME=${WORK_DIR}")
if(LAUNCHER)
  list(APPEND env "CMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} /usr/bin/python3 -m pip install --no-build-isolation --no-index
    --disable-pip-version-check --no-input --prefix "${prefix}" "${SOURCE_DIR}"
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
  message(FATAL_ERROR "pip install --no-build-isolation --no-index failed (${failed}):\n${out}")
endif()
file(GLOB_RECURSE module "${prefix}/tessaly.*.so")
list(LENGTH module count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "pip installed ${count} modules: ${module}")
endif()
get_filename_component(site "${module}" DIRECTORY)
foreach(file tessaly.libs/libtessaly-codecs.so tessaly-1.0.0.dist-info/METADATA)
  if(NOT EXISTS "${site}/${file}")
    message(FATAL_ERROR "pip did not install ${site}/${file}")
  endif()
endforeach()
file(READ "${site}/tessaly-1.0.0.dist-info/METADATA" metadata)
if(NOT metadata MATCHES "\nVersion: 1[.]0[.]0\n.*\nRequires-Dist: numpy\n")
  message(FATAL_ERROR "the installed METADATA:\n${metadata}")
endif()
file(READ "${site}/tessaly-1.0.0.dist-info/RECORD" record)
string(REGEX REPLACE ",[^\n]*" "" record "${record}")
string(REGEX REPLACE "tessaly-1[.]0[.]0[.]dist-info/[^\n]+\n" "" record "${record}")
get_filename_component(module_name "${module}" NAME)
if(NOT record STREQUAL "${module_name}\ntessaly.libs/libtessaly-codecs.so\n")
  message(FATAL_ERROR "the wheel holds more or less than the module and its library:\n${record}")
endif()

set(pgm "${WORK_DIR}/ascii.pgm")
file(WRITE "${pgm}" "P2\n3 2\n255\n0 10 20\n30 40 250\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONHOME LD_DEBUG=libs "PYTHONPATH=${site}"
  /usr/bin/python3 -c "import sys, tessaly\nprint(tessaly.__file__, tessaly.__version__)\nprint(tessaly.load_gray(sys.argv[1]).tolist())"
  "${pgm}" WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(failed OR NOT out STREQUAL "${module} 1.0.0\n[[0, 10, 20], [30, 40, 250]]\n")
  string(REGEX REPLACE "[^\n]*[0-9]+:[^\n]*\n" "" err "${err}")  # the loader's lines
  message(FATAL_ERROR "the pip-installed module (${failed}):\n${out}${err}")
endif()
if(NOT err MATCHES "calling init: ${site}/tessaly[.]libs/libtessaly-codecs[.]so\n")
  message(FATAL_ERROR "the pip-installed module did not load its tessaly.libs/libtessaly-codecs.so")
endif()
message(STATUS "pip installed ${module}")
file(REMOVE_RECURSE "${WORK_DIR}")
