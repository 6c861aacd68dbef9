/*
 * Decodes plain 8-bit and 24-bit bitmaps straight from the file, one row at a time, into a
 * DecodedRows target. The header, the palette and the file's length are checked before Start is
 * called, so a file refused for any of these leaves the target untouched. After that each row is
 * read, converted to BGR and reported in order from the top. A read that fails midway still
 * returns false, with some rows already delivered.
 */
#include "imaging/BmpDecoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "imaging/ByteOrder.h"

namespace tessaly {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool ReadAt(std::FILE* file, long offset, unsigned char* bytes, size_t count) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

}  // namespace

bool DecodeBmp(const std::string& path, DecodedRows& rows) {
  const File file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  unsigned char header[54];
  if (!ReadAt(file.get(), 0, header, sizeof header) || header[0] != 'B' || header[1] != 'M') return false;
  const std::uint32_t dataOffset = Little32(header + 10), infoSize = Little32(header + 14);
  const auto width = static_cast<std::int32_t>(Little32(header + 18));
  const auto storedHeight = static_cast<std::int32_t>(Little32(header + 22));
  // The 32 bits at offset 26 hold two 16-bit fields, the plane count and then the depth; the shift
  // keeps the depth.
  const std::uint32_t bits = Little32(header + 26) >> 16, compression = Little32(header + 30);
  const std::uint32_t coloursUsed = Little32(header + 46);
  // The header sizes of BITMAPINFOHEADER and its later versions, read as the library reads them.
  if (infoSize < 40 || infoSize > INT_MAX - 14 || dataOffset > INT_MAX) return false;
  // INT_MIN is refused because its negation below would not fit an int.
  if (width <= 0 || storedHeight == 0 || storedHeight == INT_MIN || compression != 0) return false;
  if (bits != 8 && bits != 24) return false;
  if (bits == 8 && coloursUsed > 256) return false;
  const int height = storedHeight < 0 ? -storedHeight : storedHeight;
  const bool bottomUp = storedHeight > 0;

  // The palette follows the header: 4 bytes (B, G, R, unused) per colour, the rest black.
  std::array<unsigned char, 256 * 4> palette{};
  if (bits == 8) {
    // A count of zero stands for the full 256 colours.
    const size_t colours = coloursUsed == 0 ? 256 : coloursUsed;
    if (!ReadAt(file.get(), static_cast<long>(14 + infoSize), palette.data(), colours * 4)) return false;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const size_t pitch = ((static_cast<size_t>(width) * bits + 7) / 8 + 3) & ~size_t{3};
  // Summed in 64 bits, since pitch times height can pass 32 bits.
  const std::uint64_t end = std::uint64_t{dataOffset} + std::uint64_t{pitch} * static_cast<std::uint64_t>(height);
  if (std::fseek(file.get(), 0, SEEK_END) != 0 || static_cast<std::uint64_t>(std::ftell(file.get())) < end) return false;
  if (!rows.Start(width, height)) return false;

  // Rows in the file's order, handed on top to bottom: a bottom-up file is read from its end.
  std::vector<unsigned char> row(pitch);
  for (int y = 0; y < height; ++y) {
    // In a bottom-up file of 10 rows, the top row y = 0 is stored row 9.
    const int stored = bottomUp ? height - 1 - y : y;
    if (!ReadAt(file.get(), static_cast<long>(dataOffset + pitch * static_cast<size_t>(stored)), row.data(), pitch)) {
      return false;
    }
    unsigned char* bgr = rows.Row(y);
    if (bits == 24) {
      // The pixels are already in BGR order; only the padding is left behind.
      std::copy(row.begin(), row.begin() + 3 * static_cast<std::ptrdiff_t>(width), bgr);
    } else {
      for (int x = 0; x < width; ++x, bgr += 3) {
        // A byte index reaches at most entry 255, inside the zero-filled palette of 256, so an
        // index past the stored colours gives black.
        const unsigned char* entry = palette.data() + 4 * row[static_cast<size_t>(x)];
        bgr[0] = entry[0];
        bgr[1] = entry[1];
        bgr[2] = entry[2];
      }
    }
    rows.RowDone(y);
  }
  return true;
}

}  // namespace tessaly
