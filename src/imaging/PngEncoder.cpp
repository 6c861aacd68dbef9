#include "imaging/PngEncoder.h"

#include <csetjmp>
#include <cstdint>

#include <png.h>
#include <zlib.h>

#include "imaging/RunLengthPng.h"

namespace tessaly {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// The calls of the library's encoder, in its order. libpng reports errors by a long jump back here; no
// object with a destructor is made between the jump's target and its source.
bool Write(png_structp png, png_infop info, const cv::Mat& image, png_bytep* rows, std::vector<unsigned char>& bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &bytes, AppendBytes, FlushNothing);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  const int channels = image.channels();
  const int depth = image.depth() == CV_16U ? 16 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.cols), static_cast<png_uint_32>(image.rows), depth,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  // 16-bit samples are stored big-endian; as the library, on a little-endian machine only.
  const std::uint16_t one = 1;
  if (*reinterpret_cast<const unsigned char*>(&one) == 1) png_set_swap(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

bool EncodePng(const cv::Mat& image, std::vector<unsigned char>& bytes) {
  return EncodeRunLengthPng(image, bytes) || EncodePngWithLibrary(image, bytes);
}

bool EncodePngWithLibrary(const cv::Mat& image, std::vector<unsigned char>& bytes) {
  if (image.empty() || (image.depth() != CV_8U && image.depth() != CV_16U) || image.dims != 2) return false;
  if (image.channels() != 1 && image.channels() != 3 && image.channels() != 4) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(image.rows));
  for (int y = 0; y < image.rows; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.ptr<png_byte>(y));
  bytes.clear();
  // Room for the image uncompressed: the buffer then never moves while it grows, and only the pages
  // written are ever touched.
  bytes.reserve(image.total() * image.elemSize() + image.total() * image.elemSize() / 64 + 4096);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  const bool written = info && Write(png, info, image, rows.data(), bytes);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!written) bytes.clear();
  return written;
}

}  // namespace tessaly
