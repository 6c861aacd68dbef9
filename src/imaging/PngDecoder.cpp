#include "imaging/PngDecoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

namespace tessaly {

namespace {

// libpng's own handlers print every error and warning on stderr. The loader reports a failure in one line
// of its own that names the file, and a warning that libpng gets past changes nothing we report, so these
// say nothing: the error jumps back to the decoder's setjmp, the warning is dropped.
[[noreturn]] void JumpBackSilently(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// libpng's read structures, destroyed however the decoding ends: a long jump back from libpng, or an
// exception from the target (out of memory).
class ReadStructs {
 public:
  ReadStructs()
      : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBackSilently, IgnoreWarning)) {
    if (!m_png) return;
    m_info = png_create_info_struct(m_png);
    m_end = png_create_info_struct(m_png);
  }
  ~ReadStructs() {
    if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, m_end ? &m_end : nullptr);
  }
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
  bool Made() const { return m_png && m_info && m_end; }

  png_structp m_png = nullptr;
  png_infop m_info = nullptr, m_end = nullptr;
};

// cv::imread's default limits (OPENCV_IO_MAX_IMAGE_WIDTH, _HEIGHT and _PIXELS); it refuses larger
// images, so they go to it.
bool WithinLibraryLimits(png_uint_32 width, png_uint_32 height) {
  constexpr std::uint64_t kSide = std::uint64_t{1} << 20, kPixels = std::uint64_t{1} << 30;
  return width <= kSide && height <= kSide && std::uint64_t{width} * height <= kPixels;
}

// The calls of the library's decoder for a colour read, in its order. libpng reports errors by a long
// jump back here; no object with a destructor is made between the jump's target and its source (the
// structures, the file, `interlaced` and `rows` belong to the caller, and the target's calls return
// before libpng is called again).
bool Read(const ReadStructs& structs, std::FILE* file, DecodedRows& rows, std::vector<unsigned char>& interlaced) {
  png_structp png = structs.m_png;
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, structs.m_info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, structs.m_info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  if (width == 0 || height == 0 || !WithinLibraryLimits(width, height)) return false;
  // (The library swaps the bytes of 16-bit samples it keeps; it keeps none for an 8-bit image.)
  if (bitDepth == 16) png_set_strip_16(png);
  png_set_strip_alpha(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  const bool gray = (colourType & PNG_COLOR_MASK_COLOR) == 0;
  if (gray && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // The library copies gray to three channels, which BGR-to-gray conversion turns back into the same
  // value: a target that keeps gray takes the gray rows as they are.
  const bool grayRows = gray && rows.StartGray(w, h);
  if (!gray) {
    png_set_bgr(png);
  } else if (!grayRows) {
    png_set_gray_to_rgb(png);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, structs.m_info);
  const size_t rowBytes = static_cast<size_t>(w) * (grayRows ? 1 : 3);
  if (png_get_rowbytes(png, structs.m_info) != rowBytes) return false;
  if (!grayRows && !rows.Start(w, h)) return false;
  if (passes == 1) {
    for (int y = 0; y < h; ++y) {
      png_read_row(png, rows.Row(y), nullptr);
      rows.RowDone(y);
    }
  } else {
    // Each pass fills in pixels of rows all over the image: the whole image is kept until the last.
    interlaced.resize(rowBytes * static_cast<size_t>(h));
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < h; ++y) png_read_row(png, interlaced.data() + rowBytes * static_cast<size_t>(y), nullptr);
    }
    for (int y = 0; y < h; ++y) {
      std::memcpy(rows.Row(y), interlaced.data() + rowBytes * static_cast<size_t>(y), rowBytes);
      rows.RowDone(y);
    }
  }
  // The library reads to the end too, and fails where the end is damaged.
  png_read_end(png, structs.m_end);
  return true;
}

}  // namespace

bool DecodePng(const std::string& path, DecodedRows& rows) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  const ReadStructs structs;
  if (!structs.Made()) return false;
  std::vector<unsigned char> interlaced;
  return Read(structs, file.get(), rows, interlaced);
}

}  // namespace tessaly
