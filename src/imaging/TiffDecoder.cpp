#include "imaging/TiffDecoder.h"

#include <dlfcn.h>
#include <tiffio.h>  // declarations and tags only: libtiff is loaded at run time

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#ifndef TESSALY_TIFF_LIBRARY
#define TESSALY_TIFF_LIBRARY "libtiff.so.6"
#endif

namespace tessaly {

namespace {

// libtiff's entry points, from the library the codec module itself uses. Loading it costs about a
// millisecond and six more shared libraries, so a run on other formats never does.
struct TiffLibrary {
  decltype(&TIFFOpenExt) openExt = nullptr;
  decltype(&TIFFOpenOptionsAlloc) optionsAlloc = nullptr;
  decltype(&TIFFOpenOptionsFree) optionsFree = nullptr;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) setErrorHandler = nullptr;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) setWarningHandler = nullptr;
  decltype(&TIFFClose) close = nullptr;
  decltype(&TIFFGetField) getField = nullptr;
  decltype(&TIFFIsTiled) isTiled = nullptr;
  decltype(&TIFFRGBAImageOK) rgbaImageOk = nullptr;
  decltype(&TIFFReadRGBAStrip) readRgbaStrip = nullptr;
  decltype(&TIFFReadRGBATile) readRgbaTile = nullptr;

  bool Loaded() const {
    return openExt && optionsAlloc && optionsFree && setErrorHandler && setWarningHandler && close && getField && isTiled && rgbaImageOk && readRgbaStrip && readRgbaTile;
  }
};

const TiffLibrary& Library() {
  static const TiffLibrary library = [] {
    TiffLibrary loaded;
    // Never closed, as the codec module: it may share this one.
    void* handle = dlopen(TESSALY_TIFF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return loaded;
    auto find = [handle](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    };
    find(loaded.openExt, "TIFFOpenExt");
    find(loaded.optionsAlloc, "TIFFOpenOptionsAlloc");
    find(loaded.optionsFree, "TIFFOpenOptionsFree");
    find(loaded.setErrorHandler, "TIFFOpenOptionsSetErrorHandlerExtR");
    find(loaded.setWarningHandler, "TIFFOpenOptionsSetWarningHandlerExtR");
    find(loaded.close, "TIFFClose");
    find(loaded.getField, "TIFFGetField");
    find(loaded.isTiled, "TIFFIsTiled");
    find(loaded.rgbaImageOk, "TIFFRGBAImageOK");
    find(loaded.readRgbaStrip, "TIFFReadRGBAStrip");
    find(loaded.readRgbaTile, "TIFFReadRGBATile");
    return loaded;
  }();
  return library;
}

// The codec module reads a strip or tile whose RGBA buffer would take 95 % of 1 GiB or more line by line
// instead; such files are left to it.
constexpr std::uint64_t kLargestRgbaBuffer = (std::uint64_t{1} << 30) * 95 / 100;
constexpr std::uint32_t kLargestTileSide = 1u << 24;
// Tiles of up to 2048 x 2048 pixels are taken here whatever the image's size.
constexpr std::uint64_t kCommonTileArea = std::uint64_t{1} << 22;

// libtiff's RGBA pixels (R, G, B, A in memory order) as BGR, alpha dropped.
void RgbaToBgr(const std::uint32_t* rgba, int width, unsigned char* bgr) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(rgba);
  for (int x = 0; x < width; ++x, bytes += 4, bgr += 3) {
    bgr[0] = bytes[2];
    bgr[1] = bytes[1];
    bgr[2] = bytes[0];
  }
}

// Whether the module would take the file down the RGBA path with the layout read here.
bool Supported(const TiffLibrary& tiff, TIFF* tif) {
  std::uint16_t photometric = 0, bits = 0;
  if (!tiff.getField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || !tiff.getField(tif, TIFFTAG_BITSPERSAMPLE, &bits)) {
    return false;
  }
  const bool gray = photometric == PHOTOMETRIC_MINISBLACK;
  if (!gray && photometric != PHOTOMETRIC_RGB) return false;
  std::uint16_t samples = gray ? 1 : 3, format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
  tiff.getField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  tiff.getField(tif, TIFFTAG_SAMPLEFORMAT, &format);
  tiff.getField(tif, TIFFTAG_ORIENTATION, &orientation);
  if (bits != 8 && bits != 16) return false;
  if (format != SAMPLEFORMAT_UINT || orientation != ORIENTATION_TOPLEFT) return false;
  return gray ? samples == 1 : samples == 3 || samples == 4;
}

// libtiff prints its errors and warnings on stderr unless the file has handlers of its own; these take
// them (returning 1: handled) so that nothing is printed. A failure reaches the loader, which names the
// file in its own line; libtiff's process-wide handlers are left alone, as a host program may use them.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// TIFFOpenExt with the silent handlers.
TIFF* OpenSilently(const TiffLibrary& tiff, const std::string& path) {
  const std::unique_ptr<TIFFOpenOptions, decltype(tiff.optionsFree)> options(tiff.optionsAlloc(), tiff.optionsFree);
  if (!options) return nullptr;
  tiff.setErrorHandler(options.get(), Silent, nullptr);
  tiff.setWarningHandler(options.get(), Silent, nullptr);
  return tiff.openExt(path.c_str(), "r", options.get());
}

}  // namespace

bool DecodeTiff(const std::string& path, DecodedRows& rows) {
  const TiffLibrary& tiff = Library();
  if (!tiff.Loaded()) return false;
  const std::unique_ptr<TIFF, decltype(tiff.close)> file(OpenSilently(tiff, path), tiff.close);
  TIFF* tif = file.get();
  if (!tif || !Supported(tiff, tif)) return false;
  std::uint32_t width = 0, height = 0;
  if (!tiff.getField(tif, TIFFTAG_IMAGEWIDTH, &width) || !tiff.getField(tif, TIFFTAG_IMAGELENGTH, &height)) return false;
  if (width == 0 || height == 0 || width > kLargestTileSide || height > (1u << 30)) return false;

  // The pieces as the module takes them: whole-width strips, or tiles, whose last row and column may
  // reach past the image.
  const bool tiled = tiff.isTiled(tif) != 0;
  std::uint32_t tileWidth = width, tileHeight = 0;
  if (tiled) {
    if (!tiff.getField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !tiff.getField(tif, TIFFTAG_TILELENGTH, &tileHeight)) {
      return false;
    }
  } else {
    tiff.getField(tif, TIFFTAG_ROWSPERSTRIP, &tileHeight);
  }
  if (tileWidth == 0) tileWidth = width;
  if (tileHeight == 0 || (!tiled && tileHeight == UINT32_MAX)) tileHeight = height;
  if (tileWidth > kLargestTileSide || tileHeight > kLargestTileSide) return false;
  if (std::uint64_t{tileWidth} * tileHeight * 4 >= kLargestRgbaBuffer) return false;
  // A strip is read up to the image's last row, so its buffer needs no more; a tile is read whole,
  // and one far larger than the image (a few bytes of header can claim it) is left to the library.
  if (!tiled) tileHeight = std::min(tileHeight, height);
  if (tiled && std::uint64_t{tileWidth} * tileHeight > std::max(std::uint64_t{4} * width * height, kCommonTileArea)) {
    return false;
  }
  char message[1024];
  if (!tiff.rgbaImageOk(tif, message)) return false;

  if (!rows.Start(static_cast<int>(width), static_cast<int>(height))) return false;
  std::vector<std::uint32_t> rgba(static_cast<size_t>(tileWidth) * tileHeight);
  // A row of tiles is gathered whole before its rows are handed on in order.
  std::vector<unsigned char> band(tiled ? static_cast<size_t>(width) * 3 * tileHeight : 0);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  for (int y = 0; y < h; y += static_cast<int>(tileHeight)) {
    const int pieceHeight = std::min(static_cast<int>(tileHeight), h - y);
    // Both calls fill the buffer from the bottom row up.
    if (!tiled) {
      if (!tiff.readRgbaStrip(tif, static_cast<std::uint32_t>(y), rgba.data())) return false;
      for (int r = 0; r < pieceHeight; ++r) {
        RgbaToBgr(rgba.data() + static_cast<size_t>(pieceHeight - 1 - r) * tileWidth, w, rows.Row(y + r));
        rows.RowDone(y + r);
      }
      continue;
    }
    for (int x = 0; x < w; x += static_cast<int>(tileWidth)) {
      const int pieceWidth = std::min(static_cast<int>(tileWidth), w - x);
      if (!tiff.readRgbaTile(tif, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), rgba.data())) {
        return false;
      }
      const std::uint32_t* first = rgba.data() + static_cast<size_t>(tileHeight - static_cast<std::uint32_t>(pieceHeight)) * tileWidth;
      for (int i = 0; i < pieceHeight; ++i) {
        RgbaToBgr(first + static_cast<size_t>(i) * tileWidth, pieceWidth,
                  band.data() + (static_cast<size_t>(pieceHeight - 1 - i) * width + static_cast<size_t>(x)) * 3);
      }
    }
    for (int r = 0; r < pieceHeight; ++r) {
      std::memcpy(rows.Row(y + r), band.data() + static_cast<size_t>(r) * width * 3, static_cast<size_t>(width) * 3);
      rows.RowDone(y + r);
    }
  }
  return true;
}

}  // namespace tessaly
