#include "imaging/PnmDecoder.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace tessaly {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A header number as the library reads it: whitespace and '#' comments (to the end of the line) before
// it, then its digits; the character after the digits is consumed. -1 for anything else.
long ReadNumber(std::FILE* file) {
  int c = std::fgetc(file);
  for (;;) {
    if (c == '#') {
      while (c != '\n' && c != '\r' && c != EOF) c = std::fgetc(file);
      if (c == EOF) return -1;
      c = std::fgetc(file);
    } else if (c != EOF && std::isspace(c)) {
      c = std::fgetc(file);
    } else {
      break;
    }
  }
  if (c == EOF || !std::isdigit(c)) return -1;
  long value = 0;
  for (int digits = 0; c != EOF && std::isdigit(c); c = std::fgetc(file)) {
    if (++digits > 9) return -1;
    value = value * 10 + (c - '0');
  }
  // After the last header number exactly one whitespace character separates the pixels.
  return c != EOF && std::isspace(c) ? value : -1;
}

}  // namespace

bool DecodePnm(const std::string& path, DecodedRows& rows) {
  const File file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  char magic[2];
  if (std::fread(magic, 1, 2, file.get()) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6')) {
    return false;
  }
  const int channels = magic[1] == '6' ? 3 : 1;
  const long width = ReadNumber(file.get()), height = ReadNumber(file.get()), maxValue = ReadNumber(file.get());
  if (width <= 0 || height <= 0 || maxValue != 255) return false;
  if (!rows.Start(static_cast<int>(width), static_cast<int>(height))) return false;
  std::vector<unsigned char> row(static_cast<size_t>(width * channels));
  for (int y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row.size(), file.get()) != row.size()) return false;
    unsigned char* to = rows.Row(y);
    const unsigned char* from = row.data();
    for (long x = 0; x < width; ++x, to += 3, from += channels) {
      if (channels == 3) {
        to[0] = from[2], to[1] = from[1], to[2] = from[0];  // RGB in the file
      } else {
        to[0] = to[1] = to[2] = from[0];
      }
    }
    rows.RowDone(y);
  }
  return true;
}

}  // namespace tessaly
