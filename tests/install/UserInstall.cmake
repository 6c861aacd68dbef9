# 'cmake --install --prefix ~/.local' for a user whose home is a scratch folder: the module lands in that
# user's site folder, where /usr/bin/python3 imports it with no PYTHONPATH, and reads a PGM through the
# libtessaly-codecs.so of the same install. Then the same for a user base that PYTHONUSERBASE names.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P UserInstall.cmake
cmake_policy(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/home")
set(pgm "${WORK_DIR}/ascii.pgm")
set(rows "")
foreach(y RANGE 11)
  foreach(x RANGE 15)
    math(EXPR value "(${x} * 37 + ${y} * 91) % 256")
    string(APPEND rows "${value} ")
  endforeach()
  string(APPEND rows "\n")
endforeach()
file(WRITE "${pgm}" "P2\n16 12\n255\n${rows}")
# Nothing of this environment's Python settings reaches the child, but the user base.
set(clean --unset=PYTHONPATH --unset=PYTHONHOME --unset=PYTHONNOUSERSITE --unset=PYTHONSAFEPATH --unset=PYTHONUSERBASE)
set(home "${WORK_DIR}/home")
foreach(case home userbase)
  if(case STREQUAL "home")
    set(env ${clean} "HOME=${home}")  # the user base is then ~/.local
    set(prefix "${home}/.local")
  else()
    set(prefix "${WORK_DIR}/userbase")
    set(env ${clean} "HOME=${home}" "PYTHONUSERBASE=${prefix}")
  endif()
  run(${CMAKE_COMMAND} -E env ${env} /usr/bin/python3 -m site --user-site)
  string(STRIP "${out}" site)
  run(${CMAKE_COMMAND} -E env ${env} ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
  file(GLOB module "${site}/tessaly.*.so")
  if(NOT module)
    file(GLOB_RECURSE elsewhere "${prefix}/*tessaly.*.so")
    message(FATAL_ERROR "${case}: the module is not in the user's site folder ${site}, but in ${elsewhere}")
  endif()
  # Started elsewhere than the module's folder, so that only the user site can hold it.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} LD_DEBUG=libs /usr/bin/python3 -c
    "import sys, tessaly\nprint(tessaly.__file__)\nprint(tessaly.load_gray(sys.argv[1]).shape)" "${pgm}"
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed OR NOT out STREQUAL "${module}\n(12, 16)\n")
    string(REGEX REPLACE "[^\n]*[0-9]+:[^\n]*\n" "" err "${err}")  # the loader's lines
    message(FATAL_ERROR "${case}: python3 -c 'import tessaly' (${failed}):\n${out}${err}")
  endif()
  if(NOT err MATCHES "calling init: ${site}/[.][.]/[.][.]/tessaly/libtessaly-codecs[.]so\n")
    message(FATAL_ERROR "${case}: the module did not load ${prefix}/lib/tessaly/libtessaly-codecs.so")
  endif()
  message(STATUS "${case}: ${module}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
