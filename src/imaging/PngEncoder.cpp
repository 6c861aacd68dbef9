#include "imaging/PngEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include "imaging/PixelMemory.h"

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

bool Encodable(const cv::Mat& image) {
  return !image.empty() && (image.depth() == CV_8U || image.depth() == CV_16U) && image.dims == 2 &&
         (image.channels() == 1 || image.channels() == 3 || image.channels() == 4);
}

void AppendWord(std::vector<unsigned char>& bytes, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(word >> shift));
}

// A chunk: length, type, data, and the CRC-32 of type and data.
void AppendChunk(std::vector<unsigned char>& bytes, const char type[4], const unsigned char* data, std::size_t size) {
  AppendWord(bytes, static_cast<std::uint32_t>(size));
  const std::size_t typeAt = bytes.size();
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), data, data + size);
  AppendWord(bytes, libdeflate_crc32(0, bytes.data() + typeAt, size + 4));
}

// A buffer of bytes that are not set on allocation: every byte is written before it is read. A picture's
// buffers are many megabytes: a zero fill would touch them once more for nothing, and in small pages
// their first touch costs more than the filter (pixel memory is in huge pages where the kernel can).
struct RawBytes {
  explicit RawBytes(std::size_t size) : data(AllocatePixels(size)), size(size) {}
  PixelMemory data;
  std::size_t size;
};

// One row as PNG stores it, behind its filter byte: RGB(A) order, 16-bit samples big-endian, and the
// sub filter (each byte less the byte of the pixel to its left), which suits pictures with smooth
// backgrounds and long runs. `raw` has room for the unfiltered row. 8-bit gray, the pictures of a run,
// takes the short way.
void FilterRow(const cv::Mat& image, int y, unsigned char* raw, unsigned char* target) {
  constexpr unsigned char kSubFilter = 1;
  const int channels = image.channels();
  const int sampleBytes = image.depth() == CV_16U ? 2 : 1;
  const std::size_t pixelBytes = static_cast<std::size_t>(channels * sampleBytes);
  const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(image.cols);
  const unsigned char* row = image.ptr<unsigned char>(y);
  target[0] = kSubFilter;
  if (channels == 1 && sampleBytes == 1) {
    target[1] = row[0];
    for (std::size_t i = 1; i < rowBytes; ++i) target[1 + i] = static_cast<unsigned char>(row[i] - row[i - 1]);
    return;
  }
  for (int x = 0; x < image.cols; ++x) {
    const unsigned char* in = row + static_cast<std::size_t>(x) * pixelBytes;
    unsigned char* out = raw + static_cast<std::size_t>(x) * pixelBytes;
    for (int c = 0; c < channels; ++c) {
      // BGR(A) in memory, RGB(A) in the file.
      const int from = channels >= 3 && c < 3 ? 2 - c : c;
      if (sampleBytes == 1) {
        out[c] = in[from];
      } else {
        std::uint16_t sample;
        std::memcpy(&sample, in + 2 * from, 2);
        out[2 * c] = static_cast<unsigned char>(sample >> 8);
        out[2 * c + 1] = static_cast<unsigned char>(sample & 0xff);
      }
    }
  }
  for (std::size_t i = 0; i < pixelBytes; ++i) target[1 + i] = raw[i];
  for (std::size_t i = pixelBytes; i < rowBytes; ++i) {
    target[1 + i] = static_cast<unsigned char>(raw[i] - raw[i - pixelBytes]);
  }
}

// The rows as PNG stores them, each behind its filter byte.
RawBytes FilteredRows(const cv::Mat& image) {
  const std::size_t rowBytes = image.elemSize() * static_cast<std::size_t>(image.cols);
  RawBytes filtered(static_cast<std::size_t>(image.rows) * (rowBytes + 1));
  std::vector<unsigned char> raw(image.channels() == 1 && image.depth() == CV_8U ? 0 : rowBytes);
  for (int y = 0; y < image.rows; ++y) {
    FilterRow(image, y, raw.data(), filtered.data.get() + static_cast<std::size_t>(y) * (rowBytes + 1));
  }
  return filtered;
}

}  // namespace

bool EncodePng(const cv::Mat& image, std::vector<unsigned char>& bytes) {
  if (!Encodable(image)) return false;
  const RawBytes filtered = FilteredRows(image);
  // libdeflate's fastest level: of the compressors at hand the quickest on these pictures (photographs
  // with marks: 31 ms for 6.6 MP, where zlib's Huffman-only coding takes 44 and its run-length 67).
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(1), libdeflate_free_compressor);
  if (!compressor) return false;
  const RawBytes stream(libdeflate_zlib_compress_bound(compressor.get(), filtered.size));
  const std::size_t streamSize = libdeflate_zlib_compress(compressor.get(), filtered.data.get(), filtered.size,
                                                          stream.data.get(), stream.size);
  if (streamSize == 0) return false;

  bytes.clear();
  bytes.reserve(streamSize + 64 + streamSize / (1u << 20) * 12);
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  bytes.insert(bytes.end(), kSignature, kSignature + sizeof kSignature);
  const int channels = image.channels();
  std::vector<unsigned char> header;
  AppendWord(header, static_cast<std::uint32_t>(image.cols));
  AppendWord(header, static_cast<std::uint32_t>(image.rows));
  header.push_back(image.depth() == CV_16U ? 16 : 8);
  header.push_back(channels == 1 ? 0 : channels == 3 ? 2 : 6);  // gray, RGB, RGBA
  header.insert(header.end(), {0, 0, 0});                         // deflate, adaptive filters, no interlace
  AppendChunk(bytes, "IHDR", header.data(), header.size());
  // IDAT chunks of at most 1 MiB: any size is valid, but readers that buffer a chunk whole stay small.
  constexpr std::size_t kChunkBytes = 1u << 20;
  for (std::size_t at = 0; at < streamSize; at += kChunkBytes) {
    AppendChunk(bytes, "IDAT", stream.data.get() + at, std::min(kChunkBytes, streamSize - at));
  }
  AppendChunk(bytes, "IEND", nullptr, 0);
  return true;
}

bool EncodePngWithLibrary(const cv::Mat& image, std::vector<unsigned char>& bytes) {
  if (!Encodable(image)) return false;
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
