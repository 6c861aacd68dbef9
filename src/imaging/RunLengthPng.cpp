#include "imaging/RunLengthPng.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <zlib.h>

#include "imaging/RunLengthDeflate.h"

namespace tessaly {

namespace {

constexpr std::size_t kIdatSize = 8192;         // libpng's compression buffer: one IDAT chunk each
constexpr std::size_t kMaxDimension = 1000000;  // libpng's default limit on width and height
constexpr std::size_t kRowsChunk = 1 << 17;     // input bytes coded at a time

void PutBigEndian(unsigned char* at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

void PutChunk(std::vector<unsigned char>& bytes, const char* type, const unsigned char* data, std::size_t size) {
  const std::size_t start = bytes.size();
  bytes.resize(start + 12 + size);
  unsigned char* chunk = bytes.data() + start;
  PutBigEndian(chunk, static_cast<std::uint32_t>(size));
  std::memcpy(chunk + 4, type, 4);
  if (size > 0) std::memcpy(chunk + 8, data, size);
  PutBigEndian(chunk + 8 + size, static_cast<std::uint32_t>(crc32(0L, chunk + 4, static_cast<uInt>(size + 4))));
}

// The bytes libpng's filter step makes of one row: the filter type (sub), then each byte minus the one
// a pixel before it; colour rows are turned from BGR to RGB first. Rows of one pixel are not filtered
// (type none), which are the same bytes after the type.
void FilterRow(const unsigned char* row, int width, int channels, unsigned char* out) {
  out[0] = width == 1 ? 0 : 1;
  ++out;
  if (channels == 1) {
    out[0] = row[0];
    for (int x = 1; x < width; ++x) out[x] = static_cast<unsigned char>(row[x] - row[x - 1]);
    return;
  }
  out[0] = row[2], out[1] = row[1], out[2] = row[0];
  for (int x = 1; x < width; ++x) {
    const unsigned char* p = row + 3 * x;
    unsigned char* o = out + 3 * x;
    o[0] = static_cast<unsigned char>(p[2] - p[-1]);
    o[1] = static_cast<unsigned char>(p[1] - p[-2]);
    o[2] = static_cast<unsigned char>(p[0] - p[-3]);
  }
}

// libpng's size of the filtered image, as it uses it to shrink the window of small images.
std::uint64_t FilteredSize(std::size_t rowBytes, std::size_t rows) {
  return rowBytes < 32768 && rows < 32768 ? (rowBytes + 1) * rows : 0xffffffffu;
}

// The window libpng asks zlib for: smaller for small images.
int WindowBits(std::uint64_t dataSize) {
  int windowBits = 15;
  if (dataSize <= 16384) {
    unsigned half = 1u << (windowBits - 1);
    while (dataSize + 262 <= half) {
      half >>= 1;
      --windowBits;
    }
  }
  return windowBits;
}

// libpng then writes the smallest window size that holds the whole image into the stream's header.
void ShrinkWindowField(unsigned char* header, std::uint64_t dataSize) {
  if (dataSize > 16384) return;
  unsigned cmf = header[0];
  if ((cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70) return;
  unsigned info = cmf >> 4;
  unsigned half = 1u << (info + 7);
  if (dataSize > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && dataSize <= half);
  cmf = (cmf & 0x0f) | (info << 4);
  header[0] = static_cast<unsigned char>(cmf);
  unsigned flags = header[1] & 0xe0;
  flags += 0x1f - ((cmf << 8) + flags) % 0x1f;
  header[1] = static_cast<unsigned char>(flags);
}

}  // namespace

bool EncodeRunLengthPng(const cv::Mat& image, std::vector<unsigned char>& bytes) {
  if (image.empty() || image.dims != 2 || (image.type() != CV_8UC1 && image.type() != CV_8UC3)) return false;
  const auto width = static_cast<std::size_t>(image.cols), height = static_cast<std::size_t>(image.rows);
  if (width > kMaxDimension || height > kMaxDimension) return false;
  const int channels = image.channels();
  const std::size_t rowBytes = width * static_cast<std::size_t>(channels);
  const std::uint64_t dataSize = FilteredSize(rowBytes, height);

  bytes.clear();
  // Room for half the image: the pictures compress to about a third, so the buffer rarely moves.
  bytes.reserve(image.total() * image.elemSize() / 2 + 4096);
  static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  bytes.insert(bytes.end(), kSignature, kSignature + 8);
  unsigned char header[13];
  for (int k = 0; k < 4; ++k) {
    header[k] = static_cast<unsigned char>(width >> (24 - 8 * k));
    header[4 + k] = static_cast<unsigned char>(height >> (24 - 8 * k));
  }
  header[8] = 8;                             // bits per sample
  header[9] = channels == 1 ? 0 : 2;         // gray or RGB
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlacing
  PutChunk(bytes, "IHDR", header, sizeof header);

  // The zlib stream goes right after the header, and is then cut into chunks where it lies.
  const std::size_t start = bytes.size();
  RunLengthDeflater deflater(bytes, WindowBits(dataSize));
  std::size_t pending = 0;
  for (int y = 0; y < image.rows; ++y) {
    FilterRow(image.ptr<unsigned char>(y), image.cols, channels, deflater.Space(rowBytes + 1));
    deflater.Commit(rowBytes + 1);
    pending += rowBytes + 1;
    if (pending >= kRowsChunk) {
      if (!deflater.Compress()) return false;
      pending = 0;
    }
  }
  if (!deflater.Finish()) return false;
  ShrinkWindowField(bytes.data() + start, dataSize);

  // Each IDAT chunk adds 12 bytes around its data: move the data back from the last chunk to the
  // first, then write the lengths, types and checksums.
  const std::size_t size = bytes.size() - start;
  const std::size_t chunks = (size + kIdatSize - 1) / kIdatSize;
  bytes.resize(bytes.size() + 12 * chunks + 12);
  unsigned char* p = bytes.data() + start;
  for (std::size_t k = chunks; k-- > 0;) {
    const std::size_t length = std::min(kIdatSize, size - k * kIdatSize);
    unsigned char* chunk = p + k * (kIdatSize + 12);
    std::memmove(chunk + 8, p + k * kIdatSize, length);
    PutBigEndian(chunk, static_cast<std::uint32_t>(length));
    std::memcpy(chunk + 4, "IDAT", 4);
    PutBigEndian(chunk + 8 + length, static_cast<std::uint32_t>(crc32(0L, chunk + 4, static_cast<uInt>(length + 4))));
  }
  unsigned char* end = p + size + 12 * chunks;
  PutBigEndian(end, 0);
  std::memcpy(end + 4, "IEND", 4);
  PutBigEndian(end + 8, static_cast<std::uint32_t>(crc32(0L, end + 4, 4)));
  return true;
}

}  // namespace tessaly
