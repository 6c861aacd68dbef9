# Installs the build into a fresh prefix, checks what lies there, builds the consumer project against
# it with find_package(Tessaly), and compares its answer with the installed tessaly-cli's; the installed
# programs and module find OpenCV's codec module through our library in the prefix.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P InstallAndConsume.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nfailed (${failed}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(expected bin/tessaly-cli include/tessaly/imaging/ImageBuffer.h include/tessaly/files/GeometryFiles.h
  lib/tessaly/libtessaly-codecs.so lib/libtessaly_imaging.a lib/libtessaly_evaluation.a lib/cmake/Tessaly/TessalyConfig.cmake
  lib/cmake/Tessaly/TessalyConfigVersion.cmake lib/cmake/Tessaly/TessalyTargets.cmake
  lib/cmake/Tessaly/FindOpenCVSplit.cmake share/doc/tessaly/README.md)
if(EXISTS "${BUILD_DIR}/tessaly")
  list(APPEND expected bin/tessaly share/applications/tessaly.desktop share/icons/hicolor/64x64/apps/tessaly.png)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

set(sample "${SOURCE_DIR}/data/sample")
set(point 320 240 331 236)
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${WORK_DIR}/consumer"
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${prefix}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer/consumer" "${sample}/P1.P" "${sample}/P2.P" "${sample}/P3.P" ${point})
set(consumer "${out}")
run("${prefix}/bin/tessaly-cli" transfer --cameras "${sample}/P1.P" "${sample}/P2.P" "${sample}/P3.P" ${point})
if(NOT consumer STREQUAL out OR NOT out MATCHES "^-?[0-9]+ -?[0-9]+\n$")
  message(FATAL_ERROR "the consumer printed '${consumer}', the installed tessaly-cli '${out}'")
endif()
message(STATUS "consumer and installed tessaly-cli agree: ${out}")

# An ASCII PGM is read by the codec module alone: the installed tessaly-cli and Python module load it
# through lib/tessaly/ (their RUNPATH, relative to themselves), another program on the core from the
# prefix's folder.
set(pgm "${WORK_DIR}/ascii.pgm")
set(rows "")
foreach(y RANGE 29)
  foreach(x RANGE 39)
    math(EXPR value "(${x} * 37 + ${y} * 91 + ${x} * ${y} * 13) % 256")
    string(APPEND rows "${value} ")
  endforeach()
  string(APPEND rows "\n")
endforeach()
file(WRITE "${pgm}" "P2\n40 30\n255\n${rows}")
set(detect "${prefix}/bin/tessaly-cli" detect --image1 "${pgm}" --image2 "${sample}/image2.png"
  --out1 "${WORK_DIR}/1.corners" --out2 "${WORK_DIR}/2.corners")
run(${detect})
file(GLOB_RECURSE python_module "${prefix}/tessaly.*.so")
if(python_module)
  get_filename_component(python_dir "${python_module}" DIRECTORY)
  run(${CMAKE_COMMAND} -E env "PYTHONPATH=${python_dir}" /usr/bin/python3 -c
    "import sys, tessaly\nprint(tessaly.load_gray(sys.argv[1]).shape)" "${pgm}")
  if(NOT out STREQUAL "(30, 40)\n")
    message(FATAL_ERROR "the installed Python module read the PGM as ${out}")
  endif()
endif()
run(readelf -d "${WORK_DIR}/consumer/consumer")
if(NOT out MATCHES "RUNPATH[^\n]*${prefix}/lib/tessaly")
  message(FATAL_ERROR "the consumer's RUNPATH does not name ${prefix}/lib/tessaly:\n${out}")
endif()
# Without our library, the message names it.
file(REMOVE "${prefix}/lib/tessaly/libtessaly-codecs.so")
execute_process(COMMAND ${detect} RESULT_VARIABLE failed ERROR_VARIABLE err)
if(NOT failed EQUAL 1 OR NOT err MATCHES "OpenCV's image codec library could not be loaded [(]libtessaly-codecs[.]so: ")
  message(FATAL_ERROR "without libtessaly-codecs.so, tessaly-cli detect ended with ${failed}:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
