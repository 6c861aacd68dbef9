#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageFileHeader.h"
#include "imaging/LoadGrayImage.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

struct TiffEntry {
  std::uint16_t tag, type;
  std::uint32_t value;
};

// An uncompressed little-endian 8-bit gray TIFF of width x height pixels (row by row 0, 1, 2, ...),
// its directory's entries in order followed by `extra`.
std::string GrayTiff(std::uint16_t width, std::uint16_t height, const std::vector<TiffEntry>& extra) {
  std::string bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&bytes](std::uint16_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8); };
  auto put32 = [&](std::uint32_t v) { put16(std::uint16_t(v & 0xFFFF)), put16(std::uint16_t(v >> 16)); };
  const auto entries = static_cast<std::uint16_t>(9 + extra.size());
  const std::uint32_t pixelsAt = 8 + 2 + 12u * entries + 4;
  auto entry = [&](const TiffEntry& e) {
    put16(e.tag), put16(e.type), put32(1);
    if (e.type == 1 || e.type == 6) bytes += char(e.value), put16(0), bytes += char(0);
    else if (e.type == 3 || e.type == 8) put16(std::uint16_t(e.value)), put16(0);
    else put32(e.value);
  };
  put16(entries);
  const std::vector<TiffEntry> base = {
      {256, 3, width}, {257, 3, height}, {258, 3, 8} /* bits per sample */, {259, 3, 1} /* no compression */,
      {262, 3, 1} /* black is zero */, {273, 4, pixelsAt}, {277, 3, 1} /* one sample per pixel */,
      {278, 3, height}, {279, 4, std::uint32_t(width) * height}};
  for (const TiffEntry& e : base) entry(e);
  for (const TiffEntry& e : extra) entry(e);
  put32(0);  // no next directory
  for (int k = 0; k < width * height; ++k) bytes += char(k);
  return bytes;
}

TEST(ImageFileHeader, SizeIsTheSizeTheDecoderReadsWhenATagIsRepeated) {
  // The header's size bounds the memory a run may take, so it must never differ from the decoded one.
  test::TempDir dir;
  const std::string path = dir.File("repeated.tif");
  // A second width entry, out of order, claims another width.
  test::WriteText(path, GrayTiff(8, 6, {{256, 3, 48000}}));
  const std::optional<ImageFileHeader> header = ReadImageFileHeader(path);
  ASSERT_TRUE(header);
  const std::optional<GrayImage> image = LoadGrayImage(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(header->width, image->Width());
  EXPECT_EQ(header->height, image->Height());
  EXPECT_EQ(image->Width(), 8);
}

TEST(ImageFileHeader, TiffOrientationLeavesThePixelsAsStored) {
  // The image library turns a TIFF by its Orientation tag; the points, matches and cameras of a run
  // refer to the stored rows, as for the EXIF orientation of a JPEG. Tags as libtiff reads them: any
  // integer type, the first entry only, values outside 1-8 ignored.
  const struct {
    std::vector<TiffEntry> extra;
    int orientation;
  } cases[] = {
      {{}, 1},
      {{{274, 3, 1}}, 1},
      {{{274, 3, 2}}, 2},
      {{{274, 3, 3}}, 3},
      {{{274, 3, 4}}, 4},
      {{{274, 3, 5}}, 5},
      {{{274, 3, 6}}, 6},
      {{{274, 3, 7}}, 7},
      {{{274, 3, 8}}, 8},
      {{{274, 4, 6}}, 6},
      {{{274, 1, 8}}, 8},
      {{{274, 9, 5}}, 5},
      {{{274, 8, 0xFFFE}}, 1},  // -2
      {{{274, 3, 9}}, 1},
      {{{274, 4, 0x10006}}, 1},
      {{{274, 3, 8}, {274, 3, 6}}, 8},
      {{{274, 3, 0}, {274, 3, 6}}, 1},
  };
  test::TempDir dir;
  const std::string path = dir.File("turned.tif");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? std::string("no tag") : "first value " + std::to_string(c.extra[0].value) +
                                                                " of type " + std::to_string(c.extra[0].type));
    test::WriteText(path, GrayTiff(8, 6, c.extra));
    const std::optional<ImageFileHeader> header = ReadImageFileHeader(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->orientation, c.orientation);
    std::string error;
    const std::optional<GrayImage> image = LoadGrayImage(path, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->Width(), 8);
    ASSERT_EQ(image->Height(), 6);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) ASSERT_EQ(image->Row(y)[x], 8 * y + x) << "at " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace tessaly
