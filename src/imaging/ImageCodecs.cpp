#include "imaging/ImageCodecs.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>  // the read flags
#include <opencv2/imgproc.hpp>

#include "imaging/BmpDecoder.h"
#include "imaging/CodecEntryPoints.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PngDecoder.h"
#include "imaging/PngEncoder.h"
#include "imaging/PnmDecoder.h"
#include "imaging/TiffDecoder.h"

#ifndef TESSALY_CODECS_LIBRARY
#define TESSALY_CODECS_LIBRARY "libtessaly-codecs.so"
#endif

namespace tessaly {

namespace {

struct CodecLibrary {
  CodecReadFunction read = nullptr;
  CodecEncodeFunction encode = nullptr;
  std::string error;
};

std::atomic<bool> g_loaded{false}, g_tried{false};

// OpenCV's codec module, through our libtessaly-codecs.so (imaging/CodecEntryPoints.h), which links it:
// loading ours loads the module and its dependencies. Ours is asked for by its bare name, so the
// dynamic loader finds it through the RUNPATH of the object that makes this call: the program, the
// Python module, a test, or another program linked with the installed core. Those objects lie at
// different distances from lib/tessaly/ (bin/, the interpreter's module folder, anywhere), and only
// the build knows each one's; it writes it into each object's RUNPATH, relative to $ORIGIN once
// installed (CMakeLists.txt), so an install under any prefix and the Debian package need nothing more.
// A folder found here with dladdr would need a table of those distances in this file and a build-tree
// special case. The loader's search also honours LD_LIBRARY_PATH, and when ours or one of the
// module's libraries is missing, its message names the file.
//
// A sanitizer's runtime takes dlopen calls over, and the loader then searches with the RUNPATH of that
// runtime instead of ours: where the bare name is not found, the folders of the search path of the
// object holding this code (dlinfo's RTLD_DI_SERINFO: its RUNPATH, LD_LIBRARY_PATH, the system's) are
// tried by hand.
void* OpenInOwnSearchPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OpenInOwnSearchPath), &info) || !info.dli_fname) return nullptr;
  void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (!self) self = dlopen(nullptr, RTLD_NOW);  // the program itself
  if (!self) return nullptr;
  Dl_serinfo size{};
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size == 0) return nullptr;
  std::vector<unsigned char> buffer(size.dls_size);
  auto* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
  *paths = size;
  if (dlinfo(self, RTLD_DI_SERINFO, paths) != 0) return nullptr;
  for (unsigned int i = 0; i < paths->dls_cnt; ++i) {
    const std::string candidate = std::string(paths->dls_serpath[i].dls_name) + "/" + TESSALY_CODECS_LIBRARY;
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

const CodecLibrary& Library() {
  static const CodecLibrary library = [] {
    CodecLibrary loaded;
    g_tried = true;
    // Never closed: the module's static state lives until the process ends.
    void* handle = dlopen(TESSALY_CODECS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      loaded.error = why ? why : TESSALY_CODECS_LIBRARY;
      handle = OpenInOwnSearchPath();
      if (handle) loaded.error.clear();
    }
    if (!handle) return loaded;
    loaded.read = reinterpret_cast<CodecReadFunction>(dlsym(handle, kCodecReadName));
    loaded.encode = reinterpret_cast<CodecEncodeFunction>(dlsym(handle, kCodecEncodeName));
    if (!loaded.read || !loaded.encode) loaded.error = std::string(TESSALY_CODECS_LIBRARY) + ": entry points not found";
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

class ColourRows : public DecodedRows {
 public:
  bool Start(int width, int height) override {
    m_image.create(height, width, CV_8UC3);
    return true;
  }
  unsigned char* Row(int y) override { return m_image.ptr<unsigned char>(y); }
  void RowDone(int) override {}
  cv::Mat m_image;
};

// Colour rows gathered in a band that is turned to gray (the pointwise conversion of ColorToGray) when
// full and at the end; gray rows straight into the image.
class GrayRows : public DecodedRows {
 public:
  bool Start(int width, int height) override {
    m_image = GrayImage(width, height);
    m_band.create(std::min(kBandRows, height), width, CV_8UC3);
    return true;
  }
  bool StartGray(int width, int height) override {
    m_image = GrayImage(width, height);
    m_grayRows = true;
    return true;
  }
  unsigned char* Row(int y) override {
    return m_grayRows ? m_image.Row(y) : m_band.ptr<unsigned char>(y % kBandRows);
  }
  void RowDone(int y) override {
    if (m_grayRows || ((y + 1) % kBandRows != 0 && y + 1 != m_image.Height())) return;
    const int first = y / kBandRows * kBandRows, count = y + 1 - first;
    cv::Mat target = m_image.View().rowRange(first, first + count);
    cv::cvtColor(m_band.rowRange(0, count), target, cv::COLOR_BGR2GRAY);
  }
  GrayImage m_image;

 private:
  static constexpr int kBandRows = 32;
  cv::Mat m_band;
  bool m_grayRows = false;
};

// A file cut short, or one the decoders here turn down or fail on, goes to the library, which then
// decides (with its own filling-in of missing data and its own errors). A JPEG cut short stays here:
// libjpeg fills in the missing part as it does under the library, and only here is its "Premature end
// of JPEG file" kept off stderr.
bool Decode(const std::string& path, const std::string& format, bool cutShort, DecodedRows& rows) {
  if (cutShort && format != "JPEG") return false;
  if (format == "JPEG") return DecodeJpeg(path, rows);
  if (format == "PNM") return DecodePnm(path, rows);
  if (format == "PNG") return DecodePng(path, rows);
  if (format == "TIFF") return DecodeTiff(path, rows);
  if (format == "BMP") return DecodeBmp(path, rows);
  return false;
}

}  // namespace

cv::Mat ReadColourImage(const std::string& path, const std::string& format, bool cutShort) {
  ColourRows rows;
  if (Decode(path, format, cutShort, rows)) return rows.m_image;
  return ReadImageWithLibrary(path, format, cutShort, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
}

std::optional<GrayImage> ReadGrayImageDirectly(const std::string& path, const std::string& format, bool cutShort) {
  GrayRows rows;
  if (!Decode(path, format, cutShort, rows)) return std::nullopt;
  return std::move(rows.m_image);
}

cv::Mat ReadImageWithLibrary(const std::string& path, const std::string& format, bool cutShort, int flags) {
  if (cutShort && format == "PNG") return cv::Mat();
  const CodecLibrary& library = Library();
  if (!library.read) return cv::Mat();
  cv::Mat image;
  library.read(path.c_str(), flags, &image);
  return image;
}

bool EncodeImage(const std::string& extension, const cv::Mat& image, std::vector<unsigned char>& bytes) {
  if (IsPngExtension(extension) && (image.depth() == CV_8U || image.depth() == CV_16U) && !image.empty() &&
      (image.channels() == 1 || image.channels() == 3 || image.channels() == 4)) {
    return EncodePng(image, bytes);
  }
  const CodecLibrary& library = Library();
  if (!library.encode) return false;
  return library.encode(extension.c_str(), &image, &bytes);
}

bool ImageLibraryLoaded() { return g_loaded; }

std::string ImageLibraryLoadError() { return g_loaded || g_tried ? Library().error : std::string(); }

}  // namespace tessaly
