# What 'cmake --install' puts under the prefix, by install component; 'cpack -G DEB' makes one Debian
# package of each component (below).
#   component tessaly (package tessaly):
#     bin/                      tessaly, tessaly-cli
#     lib/tessaly/              libtessaly-codecs.so, through which OpenCV's codec module is loaded on demand
#     share/man/man1/           their manual pages (cmake/TessalyManPages.cmake)
#     share/doc/tessaly/        README.md and the pages it links (docs/: tutorial, how-to, reference, results)
#     share/applications/, share/icons/hicolor/64x64/apps/   the dialog's desktop entry and icon
#     share/bash-completion/completions/   bash completion of both programs (loaded on demand)
#   component dev (package libtessaly-dev):
#     include/tessaly/LAYER/    the core's headers (included as "imaging/ImageBuffer.h" ...)
#     lib/                      the core's static libraries, one per layer
#     lib/cmake/Tessaly/        TessalyConfig.cmake: find_package(Tessaly) gives Tessaly::core
#   component python (package python3-tessaly): the module, in the interpreter's folder for the prefix
#     (python/CMakeLists.txt)
# Each component also puts the licence, in Debian's machine-readable form, in share/doc/PACKAGE/copyright,
# where Debian keeps every package's.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(_tessaly_core_layers GLOBAL PROPERTY TESSALY_LAYERS)
set(_tessaly_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tessaly)
set(_tessaly_core_targets tessaly_core)
foreach(layer IN LISTS _tessaly_core_layers)
  set_target_properties(tessaly_${layer} PROPERTIES EXPORT_NAME ${layer})
  list(APPEND _tessaly_core_targets tessaly_${layer})
  install(DIRECTORY src/${layer}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessaly/${layer}
    COMPONENT dev FILES_MATCHING PATTERN "*.h")
endforeach()
set_target_properties(tessaly_core PROPERTIES EXPORT_NAME core)
install(TARGETS ${_tessaly_core_targets} EXPORT TessalyTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT TessalyTargets NAMESPACE Tessaly:: DESTINATION ${_tessaly_cmake_dir} COMPONENT dev)
configure_package_config_file(cmake/TessalyConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfig.cmake
  INSTALL_DESTINATION ${_tessaly_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TessalyConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfigVersion.cmake
  cmake/FindOpenCVSplit.cmake cmake/FindLibdeflate.cmake DESTINATION ${_tessaly_cmake_dir} COMPONENT dev)

install(TARGETS tessaly-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tessaly)
install(TARGETS tessaly_codecs LIBRARY DESTINATION ${TESSALY_CODECS_INSTALL_DIR} COMPONENT tessaly)
set(_tessaly_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES packaging/bash-completion/tessaly-cli DESTINATION ${_tessaly_completions} COMPONENT tessaly)
if(TARGET tessaly)
  install(TARGETS tessaly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tessaly)
  install(FILES packaging/tessaly.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tessaly)
  install(FILES src/ui/icons/tessaly.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
    COMPONENT tessaly)
  install(FILES packaging/bash-completion/tessaly DESTINATION ${_tessaly_completions} COMPONENT tessaly)
endif()
install(FILES README.md LICENSE CITATION.cff DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaly COMPONENT tessaly)
# The README links these pages by relative paths, so they keep their place beside it.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaly COMPONENT tessaly)
set(_tessaly_packages tessaly libtessaly-dev)
set(_tessaly_components tessaly dev)
if(TARGET tessaly_python)
  list(APPEND _tessaly_packages python3-tessaly)
  list(APPEND _tessaly_components python)
endif()
foreach(component IN LISTS _tessaly_components)
  list(FIND _tessaly_components ${component} index)
  list(GET _tessaly_packages ${index} package)
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# cpack -G DEB (in the build folder): the three packages below, each under /usr, built from the
# components above (packages/tessaly_1.0.0_amd64.deb, libtessaly-dev_..., python3-tessaly_...).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${_tessaly_components})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessaly developers <tessaly@example.org>")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Each package's Depends start with the Debian packages of the shared libraries its programs and
# module load, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The version the packages give one another: 'libtessaly-dev (1.0.0)' needs 'tessaly (= 1.0.0)'.
set(_tessaly_deb_version ${CPACK_PACKAGE_VERSION})
if(CPACK_DEBIAN_PACKAGE_RELEASE)
  string(APPEND _tessaly_deb_version "-${CPACK_DEBIAN_PACKAGE_RELEASE}")
endif()
if(CPACK_DEBIAN_PACKAGE_EPOCH)
  string(PREPEND _tessaly_deb_version "${CPACK_DEBIAN_PACKAGE_EPOCH}:")
endif()
set(_tessaly_same_version "tessaly (= ${_tessaly_deb_version})")

# The Debian packages that hold `files` (dpkg-query -S), in `output`, ", "-separated; nothing when
# dpkg does not know them (another system).
function(_tessaly_owning_packages output)
  set(packages "")
  foreach(file IN LISTS ARGN)
    execute_process(COMMAND dpkg-query -S "${file}" OUTPUT_VARIABLE owner ERROR_QUIET)
    if(owner MATCHES "^([^:,]+)[:,]")
      list(APPEND packages "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(JOIN packages ", " packages)
  set(${output} "${packages}" PARENT_SCOPE)
endfunction()

# tessaly: the programs and what every other package loads at run time, libtessaly-codecs.so.
set(CPACK_DEBIAN_TESSALY_PACKAGE_NAME tessaly)
set(CPACK_DEBIAN_TESSALY_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TESSALY_DESCRIPTION "point correspondences across three views: dialog and command line
Tessaly finds point correspondences across two and three views of a
scene. It detects feature points in images 1 and 2 (minimum-eigenvalue
corners and epipolar-gradient points), matches them under the epipolar
constraint of a fundamental matrix, transfers each match into image 3
through a trifocal tensor and removes the matches that break a
disparity-gradient constraint. The geometry comes from .FM/.TM files or
from three camera matrices.
.
This package holds the Matching Tool dialog (tessaly) and the command
line (tessaly-cli: the pipeline step by step, sub-pixel matches, tracks
through whole sequences, evaluation against cameras or ground truth,
COLMAP import and export), their manual pages, bash completion and
documentation. The Python module is in python3-tessaly, the C++ library
in libtessaly-dev.")
# OpenCV's codec module is linked by lib/tessaly/libtessaly-codecs.so, so dpkg-shlibdeps finds its
# package there (with the version it needs). libtiff is loaded only when a TIFF is read, so it does not
# see that one.
get_filename_component(_tiff_file "${_tiff_library}" REALPATH)
_tessaly_owning_packages(CPACK_DEBIAN_TESSALY_PACKAGE_DEPENDS "${_tiff_file}")
# No maintainer scripts: CPack would write a postinst and postrm that run ldconfig, for any library
# under /usr/lib/*/, but ours is private (loaded by RUNPATH) and not in the loader's cache. Naming a
# postinst and postrm among the extra control files, where there is none, leaves both out.
set(CPACK_DEBIAN_TESSALY_PACKAGE_CONTROL_EXTRA
  "${CMAKE_CURRENT_BINARY_DIR}/no-maintainer-scripts/postinst;${CMAKE_CURRENT_BINARY_DIR}/no-maintainer-scripts/postrm")
# Installed with the recommendations, as apt does by default: the completion scripts need bash-completion
# to be loaded on demand.
set(CPACK_DEBIAN_TESSALY_PACKAGE_RECOMMENDS bash-completion)
list(REMOVE_ITEM _tessaly_packages tessaly)
list(JOIN _tessaly_packages ", " CPACK_DEBIAN_TESSALY_PACKAGE_SUGGESTS)

# libtessaly-dev: what another CMake project builds on with find_package(Tessaly). Its programs load
# libtessaly-codecs.so from /usr/lib/tessaly (the RUNPATH the exported targets give them), so it needs
# tessaly; and the -dev packages of what TessalyConfig.cmake finds and the headers include, named by
# the files this build found.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtessaly-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "point correspondences across three views: C++ library
Tessaly finds point correspondences across two and three views of a
scene: feature points, matches under the epipolar constraint,
transfer into a third image through a trifocal tensor, sub-pixel
refinement, tracks through sequences, evaluation and COLMAP files.
.
This package holds the headers and static libraries of Tessaly's core
with a CMake package: find_package(Tessaly) gives the target
Tessaly::core and one target per layer of the core.")
set(_tessaly_dev_files ${OpenCVSplit_INCLUDE_DIR})
foreach(module core imgproc imgcodecs highgui)
  list(APPEND _tessaly_dev_files ${OpenCVSplit_${module}_LIBRARY})
endforeach()
foreach(library PNG_LIBRARY_RELEASE PNG_LIBRARY JPEG_LIBRARY_RELEASE JPEG_LIBRARY SQLite3_LIBRARY
    OPENSSL_CRYPTO_LIBRARY Libdeflate_LIBRARY)
  if(${library})
    list(APPEND _tessaly_dev_files ${${library}})
  endif()
endforeach()
if(nlohmann_json_CONFIG)
  list(APPEND _tessaly_dev_files ${nlohmann_json_CONFIG})  # evaluation/JsonNumbers.h includes it
endif()
_tessaly_owning_packages(_tessaly_dev_depends ${_tessaly_dev_files})
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${_tessaly_same_version}")
if(_tessaly_dev_depends)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", ${_tessaly_dev_depends}")
endif()

# python3-tessaly: the module for the interpreter it was built for, in Debian's dist-packages; it loads
# libtessaly-codecs.so from /usr/lib/tessaly, so it needs tessaly too.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tessaly)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "point correspondences across three views: Python 3 module
Tessaly finds point correspondences across two and three views of a
scene: feature points, matches under the epipolar constraint,
transfer into a third image through a trifocal tensor, sub-pixel
refinement, tracks through sequences, evaluation and COLMAP files.
.
This package holds the Python 3 module (import tessaly): the pipeline's
steps as functions on NumPy arrays.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${_tessaly_same_version}")
if(TESSALY_PYTHON_DEPENDS)
  string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", ${TESSALY_PYTHON_DEPENDS}")
endif()

set(CPACK_OUTPUT_FILE_PREFIX packages)
include(CPack)
