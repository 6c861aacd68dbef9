#include "imaging/OutOfMemory.h"

#include <new>

#include <opencv2/core.hpp>

namespace tessaly {

std::string ImageStep(const std::string& doing, int index, int width, int height) {
  return doing + " in image " + std::to_string(index + 1) + ", " + std::to_string(width) + " x " +
         std::to_string(height);
}

bool IsAllocationFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) return true;
    // OpenCV's parallel loop passes a worker's failure on as a general error with the original text.
    for (const char* sign : {"Failed to allocate", "Insufficient memory", "bad_alloc", "Out of memory"}) {
      if (e.msg.find(sign) != std::string::npos) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace tessaly
