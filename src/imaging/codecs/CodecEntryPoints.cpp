// libtessaly-codecs.so: OpenCV's codec module behind two C names (imaging/CodecEntryPoints.h). Built
// apart from the imaging layer, which must not link the module: it is the only thing here that does.

#include "imaging/CodecEntryPoints.h"

#include <opencv2/imgcodecs.hpp>

#define TESSALY_CODECS_EXPORT __attribute__((visibility("default")))

extern "C" {

TESSALY_CODECS_EXPORT void tessaly_codecs_read(const char* path, int flags, cv::Mat* image) {
  *image = cv::imread(path, flags);
}

TESSALY_CODECS_EXPORT bool tessaly_codecs_encode(const char* extension, const cv::Mat* image,
                                                 std::vector<unsigned char>* bytes) {
  return cv::imencode(extension, *image, *bytes, std::vector<int>());
}

}  // extern "C"
