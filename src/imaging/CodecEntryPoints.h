#pragma once
// The two entry points of libtessaly-codecs.so, the small library of ours through which ImageCodecs.cpp
// reaches OpenCV's codec module: the library is linked against the module, and ImageCodecs.cpp loads
// it the first time a file needs the module and finds these functions by their plain C names, so
// nothing depends on how the compiler mangles cv::imread and cv::imencode. The library is built from
// the same tree and against the same OpenCV as the programs that load it, so the C++ types passed
// through are the same on both sides.

#include <vector>

#include <opencv2/core.hpp>

extern "C" {

// *image = cv::imread(path, flags): empty when the file cannot be decoded.
void tessaly_codecs_read(const char* path, int flags, cv::Mat* image);

// cv::imencode(extension, *image, *bytes) with default parameters: its result, and the cv::Exception it
// throws (for an extension without an encoder, an empty image, ...) passes through.
bool tessaly_codecs_encode(const char* extension, const cv::Mat* image, std::vector<unsigned char>* bytes);

}  // extern "C"

namespace tessaly {

using CodecReadFunction = decltype(&tessaly_codecs_read);
using CodecEncodeFunction = decltype(&tessaly_codecs_encode);
constexpr const char* kCodecReadName = "tessaly_codecs_read";
constexpr const char* kCodecEncodeName = "tessaly_codecs_encode";

}  // namespace tessaly
