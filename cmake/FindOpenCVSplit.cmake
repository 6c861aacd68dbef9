# Finds the OpenCV 4 modules from Debian's split -dev packages, which ship no CMake package files.
# Defines imported targets OpenCV::<module> for core, imgproc, imgcodecs and highgui.
find_path(OpenCVSplit_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(_opencv_modules core imgproc imgcodecs highgui)
set(_opencv_required OpenCVSplit_INCLUDE_DIR)
foreach(module IN LISTS _opencv_modules)
  find_library(OpenCVSplit_${module}_LIBRARY NAMES opencv_${module})
  list(APPEND _opencv_required OpenCVSplit_${module}_LIBRARY)
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVSplit REQUIRED_VARS ${_opencv_required})
if(OpenCVSplit_FOUND)
  foreach(module IN LISTS _opencv_modules)
    if(NOT TARGET OpenCV::${module})
      add_library(OpenCV::${module} UNKNOWN IMPORTED)
      set_target_properties(OpenCV::${module} PROPERTIES
        IMPORTED_LOCATION "${OpenCVSplit_${module}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${OpenCVSplit_INCLUDE_DIR}")
    endif()
  endforeach()
endif()
