// Uncompressed 8- and 24-bit bitmaps are read here, to the pixels cv::imread gives: each kind, written
// byte by byte, against the library's decoding of the same file; the other kinds are handed on.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "imaging/ImageCodecs.h"
#include "imaging/ImageOps.h"
#include "imaging/LoadGrayImage.h"
#include "DecodedAsTheLibrary.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

struct BmpKind {
  const char* name;
  int bits;
  int width, height;           // a negative height stores the rows top-down
  int colours = 0;             // palette entries written (0: 256, the header saying 0)
  std::uint32_t infoSize = 40;
  std::uint32_t compression = 0;
  int gap = 0;                 // bytes between the palette and the pixels
};

void Put32(std::string& bytes, size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<char>(value >> (8 * k));
}

// Random palette and pixels (indices past the palette too); padding bytes random as well.
std::string MakeBmp(const BmpKind& kind, unsigned seed) {
  std::mt19937 random(seed);
  const int height = kind.height < 0 ? -kind.height : kind.height;
  const size_t pitch = ((static_cast<size_t>(kind.width) * static_cast<size_t>(kind.bits) + 7) / 8 + 3) & ~size_t{3};
  const size_t paletteBytes = kind.bits <= 8 ? 4 * static_cast<size_t>(kind.colours ? kind.colours : 256) : 0;
  const size_t offset = 14 + kind.infoSize + paletteBytes + static_cast<size_t>(kind.gap);
  std::string bytes(offset + pitch * static_cast<size_t>(height), '\0');
  for (size_t i = 14 + kind.infoSize; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  Put32(bytes, 10, static_cast<std::uint32_t>(offset));
  Put32(bytes, 14, kind.infoSize);
  Put32(bytes, 18, static_cast<std::uint32_t>(kind.width));
  Put32(bytes, 22, static_cast<std::uint32_t>(kind.height));
  Put32(bytes, 26, 1u | static_cast<std::uint32_t>(kind.bits) << 16);
  Put32(bytes, 30, kind.compression);
  Put32(bytes, 46, static_cast<std::uint32_t>(kind.colours));
  return bytes;
}

cv::Mat Library(const std::string& path) {
  return ReadImageWithLibrary(path, "BMP", false, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
}

TEST(BmpDecoder, EveryKindTakenGivesThePixelsOfTheLibrary) {
  const BmpKind kinds[] = {
      {"24 bits, bottom-up, rows padded", 24, 37, 23},
      {"24 bits, top-down", 24, 37, -23},
      {"24 bits, one pixel", 24, 1, 1},
      {"8 bits, 256 colours", 8, 37, 23},
      {"8 bits, 16 colours, indices past them black", 8, 35, 21, 16},
      {"8 bits, top-down, width 1", 8, 1, -5, 3},
      {"8 bits, version 5 header, a gap before the pixels", 8, 30, 20, 0, 124, 0, 10},
      {"24 bits, version 4 header", 24, 17, 9, 0, 108},
  };
  test::TempDir dir;
  unsigned seed = 1;
  for (const BmpKind& kind : kinds) {
    const std::string path = dir.File("image" + std::to_string(seed) + ".bmp");
    test::WriteText(path, MakeBmp(kind, seed++));
    ASSERT_NO_FATAL_FAILURE(test::ExpectDecodedAsTheLibrary(path, "BMP", kind.name));
  }
  // What the library writes itself (an 8-bit gray palette) reads back the same way.
  const std::string written = dir.File("written.bmp");
  test::SaveGray(test::MakeTexture(41, 29, 5), written);
  const std::optional<GrayImage> direct = ReadGrayImageDirectly(written, "BMP", false);
  ASSERT_TRUE(direct);
  EXPECT_TRUE(test::SameMat(direct->View(), ColorToGray(Library(written)).View()));
}

TEST(BmpDecoder, OtherKindsAreHandedToTheLibrary) {
  const BmpKind kinds[] = {
      {"32 bits", 32, 37, 23},
      {"16 bits", 16, 37, 23},
      {"4 bits", 4, 37, 23, 16},
      {"run-length 8 bits", 8, 37, 23, 0, 40, 1},
      {"OS/2 header", 24, 37, 23, 0, 12},
  };
  test::TempDir dir;
  unsigned seed = 100;
  for (const BmpKind& kind : kinds) {
    const std::string path = dir.File("image" + std::to_string(seed) + ".bmp");
    test::WriteText(path, MakeBmp(kind, seed++));
    EXPECT_FALSE(ReadGrayImageDirectly(path, "BMP", false)) << kind.name;
    std::string error;
    EXPECT_EQ(LoadGrayImage(path, &error).has_value(), !Library(path).empty()) << kind.name << ": " << error;
  }
}

}  // namespace
}  // namespace tessaly
