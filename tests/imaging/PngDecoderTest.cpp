// PNG images are read with libpng directly, to the pixels cv::imread gives: every kind of PNG, written
// here with libpng, against the library's decoding of the same file.

#include <csetjmp>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <png.h>

#include "imaging/ImageCodecs.h"
#include "imaging/ImageOps.h"
#include "imaging/LoadGrayImage.h"
#include "DecodedAsTheLibrary.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

struct PngKind {
  const char* name;
  int colourType;
  int bitDepth;
  int width, height;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk (per palette entry, or one transparent colour)
  bool gamma = false;         // gAMA and cHRM chunks, which the reading must not apply
};

int Channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // gray, palette
  }
}

// No object with a destructor between libpng's long jump and its target.
bool WriteWithLibpng(std::FILE* file, png_structp png, png_infop info, const PngKind& kind,
                     const std::vector<png_color>& palette, const std::vector<png_byte>& alphas,
                     const png_color_16& transparent, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(kind.width), static_cast<png_uint_32>(kind.height), kind.bitDepth,
               kind.colourType, kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (kind.transparency) {
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), &transparent);
  }
  if (kind.gamma) {
    png_set_gAMA(png, info, 1.0 / 1.8);
    png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  return true;
}

// Random samples of the kind (as stored: big-endian 16-bit samples, packed 1, 2 and 4-bit ones) after a
// first row of bytes 0, 1, 2, ..., a full palette of random colours, and random transparency.
void WritePng(const std::string& path, const PngKind& kind, unsigned seed) {
  std::mt19937 random(seed);
  auto byte = [&] { return static_cast<png_byte>(random() & 0xff); };
  const size_t rowBytes = (static_cast<size_t>(kind.width) * Channels(kind.colourType) * kind.bitDepth + 7) / 8;
  std::vector<png_byte> samples(rowBytes * static_cast<size_t>(kind.height));
  for (png_byte& sample : samples) sample = byte();
  for (size_t i = 0; i < rowBytes && i < samples.size(); ++i) samples[i] = static_cast<png_byte>(i);  // a ramp
  std::vector<png_bytep> rows(static_cast<size_t>(kind.height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = samples.data() + y * rowBytes;
  std::vector<png_color> palette(kind.colourType == PNG_COLOR_TYPE_PALETTE ? size_t{1} << kind.bitDepth : 0);
  for (png_color& entry : palette) entry = {byte(), byte(), byte()};
  std::vector<png_byte> alphas(kind.colourType == PNG_COLOR_TYPE_PALETTE ? palette.size() / 2 + 1 : 0);
  for (png_byte& alpha : alphas) alpha = byte();
  // The transparent colour is a sample value of the image, so that some pixels have it.
  const png_uint_16 mask = static_cast<png_uint_16>((1u << kind.bitDepth) - 1);
  const png_uint_16 value = static_cast<png_uint_16>(samples[0] & mask);
  const png_color_16 transparent{0, value, value, value, value};

  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  ASSERT_TRUE(file) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  ASSERT_TRUE(png);
  png_infop info = png_create_info_struct(png);
  const bool written = info && WriteWithLibpng(file.get(), png, info, kind, palette, alphas, transparent, rows);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  ASSERT_TRUE(written) << kind.name;
}

TEST(PngDecoder, EveryKindGivesThePixelsOfTheLibrary) {
  const int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, RGB = PNG_COLOR_TYPE_RGB,
            RGBA = PNG_COLOR_TYPE_RGB_ALPHA, P = PNG_COLOR_TYPE_PALETTE;
  const PngKind kinds[] = {
      {"gray 8, every value", G, 8, 300, 7},  // the gray rows kept as they are: BGR-to-gray of (v, v, v) is v
      {"gray 1", G, 1, 37, 23},
      {"gray 2", G, 2, 37, 23},
      {"gray 4", G, 4, 37, 23},
      {"gray 16", G, 16, 37, 23},
      {"gray 8 with a transparent value", G, 8, 37, 23, false, true},
      {"gray 2 with a transparent value", G, 2, 37, 23, false, true},
      {"gray 16 with a transparent value", G, 16, 19, 11, false, true},
      {"gray and alpha 8", GA, 8, 37, 23},
      {"gray and alpha 16", GA, 16, 37, 23},
      {"RGB 8", RGB, 8, 37, 23},
      {"RGB 16", RGB, 16, 37, 23},
      {"RGB 8 with a transparent colour", RGB, 8, 37, 23, false, true},
      {"RGB 8 with gamma and chromaticities", RGB, 8, 37, 23, false, false, true},
      {"gray 8 with gamma", G, 8, 37, 23, false, false, true},
      {"RGBA 8", RGBA, 8, 37, 23},
      {"RGBA 16", RGBA, 16, 37, 23},
      {"palette 1", P, 1, 37, 23},
      {"palette 2", P, 2, 37, 23},
      {"palette 4", P, 4, 37, 23},
      {"palette 8", P, 8, 37, 23},
      {"palette 4 with transparency", P, 4, 37, 23, false, true},
      {"palette 8 with transparency", P, 8, 37, 23, false, true},
      {"interlaced gray 8", G, 8, 37, 23, true},
      {"interlaced gray 1", G, 1, 37, 23, true},
      {"interlaced gray and alpha 16", GA, 16, 21, 13, true},
      {"interlaced RGB 8", RGB, 8, 37, 23, true},
      {"interlaced RGBA 16", RGBA, 16, 21, 13, true},
      {"interlaced palette 2 with transparency", P, 2, 37, 23, true, true},
      {"interlaced, smaller than a pass block", RGB, 8, 3, 2, true},
      {"one pixel", RGB, 8, 1, 1},
      {"one interlaced gray pixel", G, 4, 1, 1, true},
  };
  test::TempDir dir;
  unsigned seed = 1;
  for (const PngKind& kind : kinds) {
    const std::string path = dir.File("image" + std::to_string(seed) + ".png");
    WritePng(path, kind, seed++);
    ASSERT_NO_FATAL_FAILURE(test::ExpectDecodedAsTheLibrary(path, "PNG", kind.name));
  }
}

TEST(PngDecoder, DamagedFilesGoToTheLibraryAndFailAsBefore) {
  test::TempDir dir;
  const std::string good = dir.File("good.png");
  WritePng(good, {"RGB", PNG_COLOR_TYPE_RGB, 8, 64, 48}, 7);
  const std::string bytes = test::ReadText(good);
  const size_t data = bytes.find("IDAT") + 4;
  std::string crc = bytes, zlib = bytes;
  crc[data + 40] = static_cast<char>(crc[data + 40] ^ 0x5a);  // the chunk's checksum no longer holds
  zlib[data] = 0x00;                                          // not a zlib stream
  // A file cut short (as its chunks say) is not tried here, and the library fails on it too.
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } damaged[] = {{"checksum.png", crc, "damaged"},
                 {"zlib.png", zlib, "damaged"},
                 {"header.png", test::PngHeaderOnly(64, 48), "damaged"},
                 {"cut.png", bytes.substr(0, bytes.size() - 30), "cut short"},
                 {"no end.png", bytes.substr(0, bytes.size() - 12), "cut short"}};
  for (const auto& c : damaged) {
    const std::string path = dir.File(c.name);
    test::WriteText(path, c.bytes);
    EXPECT_FALSE(ReadGrayImageDirectly(path, "PNG", false)) << c.name;
    EXPECT_TRUE(cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION).empty()) << c.name;
    std::string error;
    EXPECT_FALSE(LoadGrayImage(path, &error)) << c.name;
    EXPECT_EQ(error, path + ": the PNG data cannot be decoded (the file is " + c.why + ")") << c.name;
  }
  // A damaged ancillary chunk is only a warning to libpng: the image is decoded here, as there.
  const std::string withGamma = dir.File("gamma.png");
  WritePng(withGamma, {"RGB with gamma", PNG_COLOR_TYPE_RGB, 8, 16, 12, false, false, true}, 8);
  std::string gamma = test::ReadText(withGamma);
  gamma[gamma.find("gAMA") + 5] ^= 0x11;
  test::WriteText(withGamma, gamma);
  const cv::Mat library = cv::imread(withGamma, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  const std::optional<GrayImage> direct = ReadGrayImageDirectly(withGamma, "PNG", false);
  ASSERT_FALSE(library.empty());
  ASSERT_TRUE(direct);
  EXPECT_TRUE(test::SameMat(direct->View(), ColorToGray(library).View()));
}

}  // namespace
}  // namespace tessaly
