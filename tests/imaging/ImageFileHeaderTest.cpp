#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageFileHeader.h"
#include "imaging/LoadGrayImage.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// An uncompressed 8-bit gray TIFF of width x 6 pixels whose directory ends with a second width entry,
// out of order, claiming another width.
std::string TiffWithRepeatedWidth(std::uint16_t width, std::uint16_t repeatedWidth) {
  const std::uint16_t height = 6;
  std::string bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&bytes](std::uint16_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8); };
  auto put32 = [&](std::uint32_t v) { put16(std::uint16_t(v & 0xFFFF)), put16(std::uint16_t(v >> 16)); };
  const std::uint16_t entries = 10;
  const std::uint32_t pixelsAt = 8 + 2 + 12 * entries + 4;
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    put16(tag), put16(type), put32(1);
    if (type == 3) put16(std::uint16_t(value)), put16(0); else put32(value);
  };
  put16(entries);
  entry(256, 3, width);
  entry(257, 3, height);
  entry(258, 3, 8);    // bits per sample
  entry(259, 3, 1);    // no compression
  entry(262, 3, 1);    // black is zero
  entry(273, 4, pixelsAt);
  entry(277, 3, 1);    // one sample per pixel
  entry(278, 3, height);
  entry(279, 4, std::uint32_t(width) * height);
  entry(256, 3, repeatedWidth);
  put32(0);  // no next directory
  bytes.append(std::size_t(width) * height, char(100));
  return bytes;
}

TEST(ImageFileHeader, SizeIsTheSizeTheDecoderReadsWhenATagIsRepeated) {
  // The header's size bounds the memory a run may take, so it must never differ from the decoded one.
  test::TempDir dir;
  const std::string path = dir.File("repeated.tif");
  test::WriteText(path, TiffWithRepeatedWidth(8, 48000));
  const std::optional<ImageFileHeader> header = ReadImageFileHeader(path);
  ASSERT_TRUE(header);
  const std::optional<GrayImage> image = LoadGrayImage(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(header->width, image->Width());
  EXPECT_EQ(header->height, image->Height());
  EXPECT_EQ(image->Width(), 8);
}

}  // namespace
}  // namespace tessaly
