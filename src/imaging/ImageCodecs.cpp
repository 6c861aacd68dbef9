#include "imaging/ImageCodecs.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include <opencv2/imgcodecs.hpp>  // declarations only: the module is loaded at run time

#include "imaging/JpegDecoder.h"
#include "imaging/PngEncoder.h"
#include "imaging/PnmDecoder.h"

#ifndef TESSALY_IMGCODECS_LIBRARY
#define TESSALY_IMGCODECS_LIBRARY "libopencv_imgcodecs.so"
#endif

namespace tessaly {

namespace {

using ReadFunction = cv::Mat (*)(const cv::String&, int);
using EncodeFunction = bool (*)(const cv::String&, cv::InputArray, std::vector<uchar>&, const std::vector<int>&);

// The module's entry points by their symbol names (GCC's C++ ABI); the test of this file checks them
// against the functions a linked program sees.
constexpr const char* kReadSymbol = "_ZN2cv6imreadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi";
constexpr const char* kEncodeSymbol =
    "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERSt6vectorIhSaIhEERKSB_IiSaIiEE";

struct CodecLibrary {
  ReadFunction read = nullptr;
  EncodeFunction encode = nullptr;
};

std::atomic<bool> g_loaded{false};

const CodecLibrary& Library() {
  static const CodecLibrary library = [] {
    CodecLibrary loaded;
    // Never closed: the module's static state lives until the process ends.
    void* handle = dlopen(TESSALY_IMGCODECS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return loaded;
    loaded.read = reinterpret_cast<ReadFunction>(dlsym(handle, kReadSymbol));
    loaded.encode = reinterpret_cast<EncodeFunction>(dlsym(handle, kEncodeSymbol));
    g_loaded = true;
    return loaded;
  }();
  return library;
}

// As the library picks its encoder: by what follows the last dot, in any case.
bool IsPngExtension(const std::string& extension) {
  const std::string::size_type dot = extension.rfind('.');
  if (dot == std::string::npos) return false;
  std::string lower = extension.substr(dot + 1);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "png";
}

}  // namespace

cv::Mat ReadColourImage(const std::string& path, const std::string& format, bool cutShort) {
  // A file cut short, or one the decoders here turn down or fail on, goes to the library, which then
  // decides (with its own filling-in of missing data and its own errors).
  if (!cutShort) {
    cv::Mat colour;
    if (format == "JPEG") colour = DecodeJpegAsBgr(path);
    if (format == "PNM") colour = DecodePnmAsBgr(path);
    if (!colour.empty()) return colour;
  }
  return ReadImageWithLibrary(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
}

cv::Mat ReadImageWithLibrary(const std::string& path, int flags) {
  const CodecLibrary& library = Library();
  if (!library.read) return cv::Mat();
  return library.read(path, flags);
}

bool EncodeImage(const std::string& extension, const cv::Mat& image, std::vector<unsigned char>& bytes) {
  if (IsPngExtension(extension) && (image.depth() == CV_8U || image.depth() == CV_16U) && !image.empty() &&
      (image.channels() == 1 || image.channels() == 3 || image.channels() == 4)) {
    return EncodePng(image, bytes);
  }
  const CodecLibrary& library = Library();
  if (!library.encode) return false;
  return library.encode(extension, image, bytes, std::vector<int>());
}

bool ImageLibraryLoaded() { return g_loaded; }

}  // namespace tessaly
