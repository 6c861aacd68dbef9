# Installs the build into a fresh prefix, checks what lies there, builds the consumer project against
# it with find_package(Tessaly), and compares its answer with the installed tessaly-cli's.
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
  lib/libtessaly_imaging.a lib/libtessaly_evaluation.a lib/cmake/Tessaly/TessalyConfig.cmake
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
file(REMOVE_RECURSE "${WORK_DIR}")
