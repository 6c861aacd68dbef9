# What 'cmake --install' puts under the prefix, and the Debian package CPack builds from it:
#   bin/                      tessaly, tessaly-cli
#   include/tessaly/LAYER/    the core's headers (included as "imaging/ImageBuffer.h" ...)
#   lib/                      the core's static libraries, one per layer
#   lib/tessaly/              libtessaly-codecs.so, through which OpenCV's codec module is loaded on demand
#   lib/cmake/Tessaly/        TessalyConfig.cmake: find_package(Tessaly) gives Tessaly::core
#   share/doc/tessaly/        README.md and the pages it links (docs/: tutorial, how-to, reference, results)
#   share/applications/, share/icons/hicolor/64x64/apps/   the dialog's desktop entry and icon
#   share/bash-completion/completions/   bash completion of both programs (loaded on demand)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(_tessaly_core_layers GLOBAL PROPERTY TESSALY_LAYERS)
set(_tessaly_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tessaly)
set(_tessaly_core_targets tessaly_core)
foreach(layer IN LISTS _tessaly_core_layers)
  set_target_properties(tessaly_${layer} PROPERTIES EXPORT_NAME ${layer})
  list(APPEND _tessaly_core_targets tessaly_${layer})
  install(DIRECTORY src/${layer}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessaly/${layer}
    FILES_MATCHING PATTERN "*.h")
endforeach()
set_target_properties(tessaly_core PROPERTIES EXPORT_NAME core)
install(TARGETS ${_tessaly_core_targets} EXPORT TessalyTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT TessalyTargets NAMESPACE Tessaly:: DESTINATION ${_tessaly_cmake_dir})
configure_package_config_file(cmake/TessalyConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfig.cmake
  INSTALL_DESTINATION ${_tessaly_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TessalyConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfigVersion.cmake
  cmake/FindOpenCVSplit.cmake cmake/FindLibdeflate.cmake DESTINATION ${_tessaly_cmake_dir})

install(TARGETS tessaly-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tessaly_codecs LIBRARY DESTINATION ${TESSALY_CODECS_INSTALL_DIR})
set(_tessaly_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES packaging/bash-completion/tessaly-cli DESTINATION ${_tessaly_completions})
if(TARGET tessaly)
  install(TARGETS tessaly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES packaging/tessaly.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES src/ui/icons/tessaly.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
  install(FILES packaging/bash-completion/tessaly DESTINATION ${_tessaly_completions})
endif()
install(FILES README.md LICENSE CITATION.cff DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaly)
# The licence in Debian's machine-readable form, where Debian keeps every package's.
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaly)
# The README links these pages by relative paths, so they keep their place beside it.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaly)

# The Python module installs itself (component "python", python/CMakeLists.txt) when it is built.

# cpack -G DEB (in the build folder): one package with everything above under /usr. Its Depends are
# the Debian packages of the shared libraries the programs load, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point correspondences across three views: dialog, command line, library")
# The extended description of 'apt show tessaly' (the summary stays its first line).
set(CPACK_PACKAGE_DESCRIPTION "Tessaly finds point correspondences across two and three views of a
scene. It detects feature points in images 1 and 2 (minimum-eigenvalue
corners and epipolar-gradient points), matches them under the epipolar
constraint of a fundamental matrix, transfers each match into image 3
through a trifocal tensor and removes the matches that break a
disparity-gradient constraint. The geometry comes from .FM/.TM files or
from three camera matrices.
.
The package holds the Matching Tool dialog (tessaly); the command line
(tessaly-cli: the pipeline step by step, sub-pixel matches, tracks
through whole sequences, evaluation against cameras or ground truth,
COLMAP import and export); the Python module (import tessaly); the
core's static libraries and headers with a CMake package; manual pages
and bash completion.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessaly developers <tessaly@example.org>")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# OpenCV's codec module is linked by lib/tessaly/libtessaly-codecs.so, so dpkg-shlibdeps finds its
# package there (with the version it needs). libtiff is loaded only when a TIFF is read, so it does not
# see that one.
get_filename_component(_tiff_file "${_tiff_library}" REALPATH)
execute_process(COMMAND dpkg-query -S "${_tiff_file}" OUTPUT_VARIABLE _tiff_owner ERROR_QUIET)
if(_tiff_owner MATCHES "^([^:]+):")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
# Installed with the recommendations, as apt does by default: the completion scripts need bash-completion
# to be loaded on demand, and the Python module its interpreter and NumPy.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
if(TESSALY_PYTHON_RECOMMENDS)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ${TESSALY_PYTHON_RECOMMENDS}")
endif()
set(CPACK_OUTPUT_FILE_PREFIX packages)
include(CPack)
