// TIFF images are read with libtiff directly, to the pixels cv::imread gives: the kinds taken here,
// written with libtiff, against the library's decoding of the same file; the others are handed on.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <tiffio.h>

#include "imaging/ImageCodecs.h"
#include "imaging/ImageOps.h"
#include "imaging/LoadGrayImage.h"
#include "DecodedAsTheLibrary.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// Kinds are initialised by position, so the order of the fields is part of every table below: a
// new field belongs at the end, with a default that leaves the existing rows as they are.
struct TiffKind {
  const char* name;
  int samples;                        // 1 gray, 3 RGB, 4 RGB and alpha
  int bits;
  int width, height;
  int tileSide = 0;                   // tiled when not 0, else strips of rowsPerStrip rows
  int rowsPerStrip = 0;               // 0: the whole image in one strip
  int compression = COMPRESSION_NONE;
  bool separatePlanes = false;
  int orientation = ORIENTATION_TOPLEFT;
  int sampleFormat = SAMPLEFORMAT_UINT;
  int photometric = -1;               // default: from the samples
};

// Random samples (a ramp in the first row), written row by row or tile by tile.
void WriteTiff(const std::string& path, const TiffKind& kind, unsigned seed) {
  std::mt19937 random(seed);
  // The deleter closes the file on every way out, including the return hidden in a failed ASSERT.
  // TIFFClose also writes the directory, so the file is complete only once this function has
  // returned.
  const std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
  ASSERT_TRUE(tif) << path;
  TIFF* t = tif.get();
  const int photometric = kind.photometric >= 0 ? kind.photometric : kind.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kind.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kind.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, kind.bits);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, kind.sampleFormat);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, kind.compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, kind.orientation);
  // Separate planes mean something only with several samples, so a gray kind is always written
  // contiguous.
  const bool planes = kind.separatePlanes && kind.samples > 1;
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  // RGB accounts for three samples; the fourth has to be declared as an extra one. The field takes
  // a count and then an array.
  if (kind.samples == 4) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (kind.tileSide) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, kind.tileSide);
    TIFFSetField(t, TIFFTAG_TILELENGTH, kind.tileSide);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kind.rowsPerStrip ? kind.rowsPerStrip : kind.height);
  }
  // With planes apart a piece carries one sample per pixel, otherwise all of them. A row of 37 RGB
  // pixels at 8 bits is 37 x 3 = 111 bytes; a 16 x 16 tile of one 16-bit plane is 16 x 16 x 2 =
  // 512.
  const int perPixel = planes ? 1 : kind.samples, bytes = kind.bits / 8;
  const int pieceWidth = kind.tileSide ? kind.tileSide : kind.width;
  const int pieceHeight = kind.tileSide ? kind.tileSide : 1;
  std::vector<unsigned char> piece(static_cast<size_t>(pieceWidth) * pieceHeight * perPixel * bytes);
  // The plane is the outer loop, so that all rows of one plane are written in order before the
  // next plane begins.
  for (int plane = 0; plane < (planes ? kind.samples : 1); ++plane) {
    for (int y = 0; y < kind.height; y += pieceHeight) {
      // Scanlines take one pass at x = 0. Tiles step until the image is covered: 37 x 23 with side
      // 16 gives x = 0, 16, 32 and y = 0, 16, six tiles, the last reaching past both edges. The
      // buffer is always a full tile, so the part outside the image is filled too.
      for (int x = 0; x < (kind.tileSide ? kind.width : 1); x += pieceWidth) {
        // The ramp counts bytes, not samples, and starts again in each piece at y = 0: an 8-bit
        // gray tile of side 16 is all ramp, while a row of 300 bytes ends in 44 random ones.
        for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<unsigned char>(y == 0 && i < 256 ? i : random());
        const auto s = static_cast<std::uint16_t>(plane);
        if (kind.tileSide) {
          // The two calls report differently: TIFFWriteTile returns the number of bytes written,
          // TIFFWriteScanline returns -1 on failure.
          ASSERT_GT(TIFFWriteTile(t, piece.data(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0, s), 0);
        } else {
          ASSERT_GT(TIFFWriteScanline(t, piece.data(), static_cast<std::uint32_t>(y), s), -1);
        }
      }
    }
  }
}

// The usual size, 37 x 23, is a multiple of no tile side and of no strip height above one row, so
// the last pieces are partial: strips of 5 rows end in one of 3.
TEST(TiffDecoder, EveryKindTakenGivesThePixelsOfTheLibrary) {
  const int LZW = COMPRESSION_LZW, ZIP = COMPRESSION_ADOBE_DEFLATE, BITS = COMPRESSION_PACKBITS;
  const TiffKind kinds[] = {
      {"gray 8, one strip", 1, 8, 300, 7},
      {"gray 8, strips of 5 rows", 1, 8, 37, 23, 0, 5},
      {"gray 16, strips of 1 row", 1, 16, 37, 23, 0, 1},
      {"gray 8, tiles of 16 past the right and bottom edges", 1, 8, 37, 23, 16},
      {"gray 16, tiles of 16, LZW", 1, 16, 37, 23, 16, 0, LZW},
      {"RGB 8, strips of 7, LZW", 3, 8, 37, 23, 0, 7, LZW},
      {"RGB 8, deflate", 3, 8, 37, 23, 0, 0, ZIP},
      {"RGB 16, strips of 4, PackBits", 3, 16, 37, 23, 0, 4, BITS},
      {"RGB 8, tiles of 32 larger than the image", 3, 8, 20, 13, 32},
      {"RGB 8, planes apart", 3, 8, 37, 23, 0, 6, COMPRESSION_NONE, true},
      {"RGB 16, planes apart, tiles", 3, 16, 37, 23, 16, 0, ZIP, true},
      {"RGBA 8 (unassociated alpha)", 4, 8, 37, 23, 0, 3},
      {"RGBA 16, tiles", 4, 16, 37, 23, 16},
      {"one pixel", 1, 8, 1, 1},
  };
  test::TempDir dir;
  unsigned seed = 1;
  for (const TiffKind& kind : kinds) {
    const std::string path = dir.File("image" + std::to_string(seed) + ".tif");
    // The path was built from the seed before it is incremented here, so the number in the file
    // name is the seed of its samples.
    WriteTiff(path, kind, seed++);
    // A fatal failure inside a helper leaves only the helper; the macro makes it end this test as
    // well.
    ASSERT_NO_FATAL_FAILURE(test::ExpectDecodedAsTheLibrary(path, "TIFF", kind.name));
  }
}

// Other orientations, sample formats, depths and photometric kinds are the library's, and read as before.
TEST(TiffDecoder, OtherKindsAreHandedToTheLibrary) {
  // Each row departs from the kinds taken above in one property only, so a kind read directly by
  // mistake points to the check that let it through.
  const TiffKind kinds[] = {
      {"turned (orientation 6)", 3, 8, 37, 23, 0, 0, COMPRESSION_NONE, false, ORIENTATION_RIGHTTOP},
      {"upside down (orientation 3)", 1, 8, 37, 23, 0, 4, COMPRESSION_NONE, false, ORIENTATION_BOTRIGHT},
      {"signed 16", 1, 16, 37, 23, 0, 0, COMPRESSION_NONE, false, ORIENTATION_TOPLEFT, SAMPLEFORMAT_INT},
      {"white is zero", 1, 8, 37, 23, 0, 0, COMPRESSION_NONE, false, ORIENTATION_TOPLEFT, SAMPLEFORMAT_UINT,
       PHOTOMETRIC_MINISWHITE},
  };
  test::TempDir dir;
  unsigned seed = 100;
  for (const TiffKind& kind : kinds) {
    const std::string path = dir.File("image" + std::to_string(seed) + ".tif");
    WriteTiff(path, kind, seed++);
    EXPECT_FALSE(ReadGrayImageDirectly(path, "TIFF", false)) << kind.name;
    const cv::Mat library = ReadImageWithLibrary(path, "TIFF", false, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    std::string error;
    const std::optional<GrayImage> loaded = LoadGrayImage(path, &error);
    // The library's result is the reference for success as well: loading must succeed exactly
    // where the library returns an image, without fixing here which of these kinds it can decode.
    ASSERT_EQ(loaded.has_value(), !library.empty()) << kind.name << ": " << error;
  }
}

// Damaged data: what libtiff reads of it is what the library gives, and where libtiff fails, the file
// is handed on and fails there as before.
TEST(TiffDecoder, DamagedDataGivesWhatTheLibraryGives) {
  test::TempDir dir;
  const std::string good = dir.File("good.tif");
  // 48 rows in strips of 8 make six strips, the number the patching of the offsets below relies
  // on.
  WriteTiff(good, {"RGB 8, LZW", 3, 8, 64, 48, 0, 8, COMPRESSION_LZW}, 7);
  const std::string bytes = test::ReadText(good);
  std::string codes = bytes, offsets = bytes;
  // The first 8 bytes are the TIFF header, which holds the position of the directory; they stay
  // intact so that the damage is met in decoding and not in opening.
  for (size_t i = 8; i < 400; ++i) codes[i] = static_cast<char>(0xff);  // the first strips' codes
  // The strips' offsets (tag 273) all point past the end of the file.
  const size_t ifd = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                     static_cast<size_t>(static_cast<unsigned char>(bytes[6])) << 16;
  // The directory is a two-byte count followed by entries of 12 bytes: tag, type, number of
  // values, then the value or its position. Everything is read low byte first, so the file must
  // have been written in that byte order.
  const int entries = static_cast<unsigned char>(bytes[ifd]) | static_cast<unsigned char>(bytes[ifd + 1]) << 8;
  bool found = false;
  for (int e = 0; e < entries; ++e) {
    const size_t entry = ifd + 2 + 12 * static_cast<size_t>(e);
    // Tag 273 is 1 x 256 + 17, stored as the bytes 17 and 1.
    if (static_cast<unsigned char>(bytes[entry]) != 273 % 256 || static_cast<unsigned char>(bytes[entry + 1]) != 1) continue;
    // Six offsets do not fit in the entry's four-byte value field, so the field gives the position
    // of their array. Two bytes of it are enough while the array starts below 65536.
    const size_t at = static_cast<unsigned char>(bytes[entry + 8]) | static_cast<unsigned char>(bytes[entry + 9]) << 8;
    // Each four-byte offset becomes 0, 0, 0x7f, 0, that is 0x7f0000 or about 8.3 million, while
    // the raw pixels take only 64 x 48 x 3 = 9216 bytes.
    for (size_t k = 0; k < 6 * 4; ++k) offsets[at + k] = static_cast<char>(k % 4 == 2 ? 0x7f : 0);
    found = true;
  }
  // Without the entry the second file would be an undamaged copy and would test nothing.
  ASSERT_TRUE(found);
  for (const auto& [name, content] : {std::pair<std::string, std::string>{"codes.tif", codes}, {"offsets.tif", offsets}}) {
    const std::string path = dir.File(name);
    test::WriteText(path, content);
    const cv::Mat library = ReadImageWithLibrary(path, "TIFF", false, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    const std::optional<GrayImage> direct = ReadGrayImageDirectly(path, "TIFF", false);
    // Direct reading may give up on damaged data, but an image it does return must be one the
    // library also gives, with the same gray pixels.
    if (direct) {
      ASSERT_FALSE(library.empty()) << name;
      EXPECT_TRUE(test::SameMat(direct->View(), ColorToGray(library).View())) << name;
    }
    std::string error;
    EXPECT_EQ(LoadGrayImage(path, &error).has_value(), !library.empty()) << name << ": " << error;
    // Offsets outside the file leave nothing to decode, so here the refusal and the exact message
    // are both required.
    if (name == "offsets.tif") {
      EXPECT_FALSE(direct);
      EXPECT_EQ(error, path + ": the TIFF data cannot be decoded (the file is damaged)");
    }
  }
}

}  // namespace
}  // namespace tessaly
