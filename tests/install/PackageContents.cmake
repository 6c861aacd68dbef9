# Builds the Debian packages with CPack (tessaly, libtessaly-dev, python3-tessaly) and checks them:
# each one's files (dpkg-deb -c), that together they hold exactly what 'cmake --install' puts under /usr,
# their Depends, Recommends and descriptions; then installs them with dpkg into a scratch tree, its
# dependencies checked against this system's installed packages, and runs what they hold from there:
# tessaly-cli and the module read a PGM through the packaged libtessaly-codecs.so, and the consumer
# project builds against the packaged CMake package.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P PackageContents.cmake
cmake_policy(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)
function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(debs "${WORK_DIR}/packages")
run(cpack --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${WORK_DIR}/cpack"
  -D "CPACK_OUTPUT_FILE_PREFIX=${debs}")
set(gui FALSE)
if(EXISTS "${BUILD_DIR}/tessaly")
  set(gui TRUE)
endif()
set(packages tessaly libtessaly-dev)
file(GLOB python_module "${BUILD_DIR}/python/tessaly.*.so")
if(python_module)
  get_filename_component(python_module "${python_module}" NAME)
  list(APPEND packages python3-tessaly)
endif()
file(GLOB built RELATIVE "${debs}" "${debs}/*.deb")
list(SORT built)
set(expected_debs "")
foreach(package IN LISTS packages)
  list(APPEND expected_debs ${package}_1.0.0_amd64.deb)
endforeach()
list(SORT expected_debs)
if(NOT built STREQUAL expected_debs)
  fail("expected the packages ${expected_debs}, found: ${built}")
endif()

# Each package's files, and in which package each lies.
set(expected_tessaly ./usr/bin/tessaly-cli ./usr/lib/tessaly/libtessaly-codecs.so ./usr/share/man/man1/tessaly-cli.1.gz
  ./usr/share/bash-completion/completions/tessaly-cli ./usr/share/doc/tessaly/README.md
  ./usr/share/doc/tessaly/docs/cpp.md ./usr/share/doc/tessaly/LICENSE)
if(gui)
  list(APPEND expected_tessaly ./usr/bin/tessaly ./usr/share/man/man1/tessaly.1.gz
    ./usr/share/applications/tessaly.desktop ./usr/share/icons/hicolor/64x64/apps/tessaly.png
    ./usr/share/bash-completion/completions/tessaly)
endif()
set(expected_libtessaly-dev ./usr/include/tessaly/imaging/ImageBuffer.h ./usr/include/tessaly/files/GeometryFiles.h
  ./usr/lib/libtessaly_imaging.a ./usr/lib/libtessaly_pipeline.a ./usr/lib/cmake/Tessaly/TessalyConfig.cmake
  ./usr/lib/cmake/Tessaly/TessalyConfigVersion.cmake ./usr/lib/cmake/Tessaly/TessalyTargets.cmake
  ./usr/lib/cmake/Tessaly/FindOpenCVSplit.cmake)
set(expected_python3-tessaly ./usr/lib/python3/dist-packages/${python_module})
# Where each package's files may lie: nothing of one package's kind in another.
set(allowed_tessaly "^[.]/usr/(bin/|lib/tessaly/|share/(man/man1|bash-completion/completions|applications|icons/hicolor|doc/tessaly)/)")
set(allowed_libtessaly-dev "^[.]/usr/(include/tessaly/|lib/libtessaly_[a-z]+[.]a$|lib/cmake/Tessaly/|share/doc/libtessaly-dev/copyright$)")
set(allowed_python3-tessaly "^[.]/usr/(lib/python3/dist-packages/tessaly[.][^/]+[.]so$|share/doc/python3-tessaly/copyright$)")
set(all_files "")
foreach(package IN LISTS packages)
  set(deb "${debs}/${package}_1.0.0_amd64.deb")
  run(dpkg-deb -c "${deb}")
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  set(files_${package} "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^-[^ ]+ root/root +[0-9]+ [0-9-]+ [0-9:]+ ([^ ]+)$")
      if(line MATCHES "^d[^ ]+ root/root ")
        continue()
      endif()
      fail("${package}: not a plain file owned by root: ${line}")
    endif()
    set(file "${CMAKE_MATCH_1}")
    if(NOT file MATCHES "${allowed_${package}}")
      fail("${package} holds ${file}, which belongs to another package")
    endif()
    list(APPEND files_${package} "${file}")
  endforeach()
  foreach(file IN LISTS expected_${package} ./usr/share/doc/${package}/copyright)
    if(NOT file IN_LIST files_${package})
      fail("not in ${package}: ${file}")
    endif()
  endforeach()
  list(APPEND all_files ${files_${package}})
  list(LENGTH files_${package} count)
  message(STATUS "${package}: ${count} files")
endforeach()
# Together, exactly what an install under /usr puts there: no file left out of every package (an install
# rule without its component), none in two.
run(${CMAKE_COMMAND} -E env "DESTDIR=${WORK_DIR}/full" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/full" "${WORK_DIR}/full/*")
list(TRANSFORM installed PREPEND ./)
list(SORT installed)
list(SORT all_files)
set(packaged ${all_files})
list(REMOVE_DUPLICATES packaged)
if(NOT packaged STREQUAL all_files)
  fail("a file lies in two packages")
endif()
if(NOT packaged STREQUAL installed)
  set(missing ${installed})
  list(REMOVE_ITEM missing ${packaged})
  set(extra ${packaged})
  list(REMOVE_ITEM extra ${installed})
  fail("the packages differ from an install under /usr: not packaged: ${missing}; not installed: ${extra}")
endif()
# The copyright files are Debian's machine-readable form of the licence.
foreach(package IN LISTS packages)
  file(READ "${WORK_DIR}/full/usr/share/doc/${package}/copyright" copyright)
  if(NOT copyright MATCHES "^Format: https://www[.]debian[.]org/doc/packaging-manuals/copyright-format/1[.]0/\n"
      OR NOT copyright MATCHES "\nLicense: BSD-3-Clause\n")
    fail("/usr/share/doc/${package}/copyright is not a machine-readable BSD-3-Clause copyright file")
  endif()
endforeach()

# Depends, Recommends and Suggests.
set(fields_tessaly "")
set(fields_libtessaly-dev "")
set(fields_python3-tessaly "")
foreach(package IN LISTS packages)
  run(dpkg-deb -f "${debs}/${package}_1.0.0_amd64.deb" Package Version Architecture Section Depends Recommends Suggests)
  set(fields_${package} "${out}")
  message(STATUS "${out}")
endforeach()
set(same_version "tessaly [(]= 1[.]0[.]0[)]")
set(needed_tessaly "libc6 [(]>= " "libstdc[+][+]6 [(]>= " "libopencv-core406 [(]>= " "libopencv-imgcodecs406 [(]>= " libtiff)
if(gui)
  list(APPEND needed_tessaly "libqt5widgets5 [(]>= ")
endif()
# find_package(Tessaly) finds these -dev packages' files, and the headers include some of them.
set(needed_libtessaly-dev "${same_version}" libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libopencv-highgui-dev libpng-dev libjpeg[0-9a-z-]*-dev libsqlite3-dev libssl-dev libdeflate-dev nlohmann-json3-dev)
set(needed_python3-tessaly "${same_version}" "python3 [(]>= 3[.][0-9]+~[)], python3 [(]<< 3[.][0-9]+[)]" python3-numpy
  "libc6 [(]>= " "libstdc[+][+]6 [(]>= " "libopencv-core406 [(]>= ")
foreach(package IN LISTS packages)
  if(NOT fields_${package} MATCHES "^Package: ${package}\nVersion: 1[.]0[.]0\nArchitecture: amd64\nSection: [a-z]+\n")
    fail("${package}'s control fields:\n${fields_${package}}")
  endif()
  foreach(needed IN LISTS needed_${package})
    if(NOT fields_${package} MATCHES "\nDepends: ([^\n]+, )?${needed}")
      fail("${package} does not depend on ${needed}:\n${fields_${package}}")
    endif()
  endforeach()
endforeach()
# The library packages hold no program, so they need no shared library beyond what they name.
if(fields_libtessaly-dev MATCHES "libc6|libstdc")
  fail("libtessaly-dev depends on shared libraries:\n${fields_libtessaly-dev}")
endif()
if(NOT fields_tessaly MATCHES "\nRecommends: bash-completion\n" OR fields_tessaly MATCHES "\nDepends:[^\n]*tessaly")
  fail("tessaly's Recommends or Depends:\n${fields_tessaly}")
endif()
# A synopsis that fits apt's one-line listings, and the long description under it; each its own.
set(synopses "")
foreach(package IN LISTS packages)
  run(dpkg-deb -f "${debs}/${package}_1.0.0_amd64.deb" Description)
  if(NOT out MATCHES "^[^\n]+\n( [^\n]+\n)+ [.]\n( [^\n]+\n)+$" OR out MATCHES "^[^\n]?[^\n]?[^\n]{79}")
    fail("${package}'s description is not a short synopsis over paragraphs:\n${out}")
  endif()
  string(REGEX MATCH "^[^\n]+" synopsis "${out}")
  if(synopsis IN_LIST synopses)
    fail("two packages share the synopsis '${synopsis}'")
  endif()
  list(APPEND synopses "${synopsis}")
endforeach()

# dpkg installs them into a scratch tree (--instdir; no maintainer scripts run), with a scratch database
# that starts as a copy of this system's, so that their Depends are checked against what is installed.
set(root "${WORK_DIR}/root")
set(admin "${WORK_DIR}/admin")
file(MAKE_DIRECTORY "${root}" "${admin}/info" "${admin}/updates" "${admin}/triggers")
file(COPY /var/lib/dpkg/status DESTINATION "${admin}")
set(dpkg dpkg "--admindir=${admin}" "--instdir=${root}" --force-not-root "--log=${WORK_DIR}/dpkg.log")
# Alone, libtessaly-dev is refused: it needs tessaly.
execute_process(COMMAND ${dpkg} -i "${debs}/libtessaly-dev_1.0.0_amd64.deb" RESULT_VARIABLE failed
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT failed OR NOT "${out}${err}" MATCHES "libtessaly-dev depends on tessaly [(]= 1[.]0[.]0[)]")
  fail("dpkg installed libtessaly-dev without tessaly (${failed}):\n${out}${err}")
endif()
list(TRANSFORM built PREPEND "${debs}/")
run(${dpkg} -i ${built})
run(dpkg-query "--admindir=${admin}" -W "-f=\${Package} \${Version} \${Status}\n" ${packages})
foreach(package IN LISTS packages)
  if(NOT out MATCHES "(^|\n)${package} 1[.]0[.]0 install ok installed\n")
    fail("dpkg does not have ${package} installed and configured:\n${out}")
  endif()
endforeach()

# The manual page names the README where the package puts it (the build's own prefix may differ).
run(gzip -dc "${root}/usr/share/man/man1/tessaly-cli.1.gz")
if(NOT out MATCHES "/usr/share/doc/tessaly/README[.]md")
  fail("the packaged manual page does not name /usr/share/doc/tessaly/README.md")
endif()
# The packaged tessaly-cli, wherever the tree lies, reads an ASCII PGM (the codec module's) through the
# packaged libtessaly-codecs.so; so does the packaged module.
set(rows "")
foreach(y RANGE 23)
  foreach(x RANGE 31)
    math(EXPR value "(${x} * 37 + ${y} * 91 + ${x} * ${y} * 13) % 256")
    string(APPEND rows "${value} ")
  endforeach()
  string(APPEND rows "\n")
endforeach()
set(pgm "${WORK_DIR}/ascii.pgm")
file(WRITE "${pgm}" "P2\n32 24\n255\n${rows}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs "${root}/usr/bin/tessaly-cli" detect
  --image1 "${pgm}" --image2 "${pgm}" --out1 "${WORK_DIR}/1.corners" --out2 "${WORK_DIR}/2.corners"
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(failed OR NOT err MATCHES "calling init: ${root}/usr/bin/[.][.]/lib/tessaly/libtessaly-codecs[.]so\n")
  fail("the packaged tessaly-cli did not read the PGM through its libtessaly-codecs.so (${failed}):\n${out}")
endif()
if(python_module)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONHOME LD_DEBUG=libs
    "PYTHONPATH=${root}/usr/lib/python3/dist-packages" /usr/bin/python3 -c
    "import sys, tessaly\nprint(tessaly.__file__, tessaly.load_gray(sys.argv[1]).shape)" "${pgm}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed OR NOT out STREQUAL "${root}/usr/lib/python3/dist-packages/${python_module} (24, 32)\n"
      OR NOT err MATCHES "calling init: ${root}/usr/lib/python3/dist-packages/[.][.]/[.][.]/tessaly/libtessaly-codecs[.]so\n")
    fail("the packaged module did not read the PGM through the packaged libtessaly-codecs.so (${failed}): ${out}")
  endif()
endif()
# The consumer project builds on libtessaly-dev alone and runs on what tessaly holds.
set(sample "${SOURCE_DIR}/data/sample")
set(point 320 240 331 236)
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${WORK_DIR}/consumer"
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${root}/usr" "-DTessaly_DIR=${root}/usr/lib/cmake/Tessaly")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
run(readelf -d "${WORK_DIR}/consumer/consumer")
if(NOT out MATCHES "RUNPATH[^\n]*${root}/usr/lib/tessaly")
  fail("the consumer's RUNPATH does not name the packaged ${root}/usr/lib/tessaly:\n${out}")
endif()
run("${WORK_DIR}/consumer/consumer" "${sample}/P1.P" "${sample}/P2.P" "${sample}/P3.P" ${point})
set(consumer "${out}")
run("${root}/usr/bin/tessaly-cli" transfer --cameras "${sample}/P1.P" "${sample}/P2.P" "${sample}/P3.P" ${point})
if(NOT consumer STREQUAL out OR NOT out MATCHES "^-?[0-9]+ -?[0-9]+\n$")
  fail("the consumer printed '${consumer}', the packaged tessaly-cli '${out}'")
endif()
# Removing them leaves nothing of theirs behind.
list(REVERSE packages)
run(${dpkg} --purge ${packages})
file(GLOB_RECURSE left LIST_DIRECTORIES false "${root}/*")
if(left)
  fail("left after dpkg --purge: ${left}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
