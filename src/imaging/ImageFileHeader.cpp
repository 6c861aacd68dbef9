#include "imaging/ImageFileHeader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "imaging/ByteOrder.h"

namespace tessaly {

namespace {

// Reads bytes at any offset of an open file; short reads past the end give fewer bytes.
class FileBytes {
 public:
  FileBytes(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  std::uint64_t Size() const { return m_size; }
  // Up to count bytes at offset; false if fewer are there.
  bool Read(std::uint64_t offset, unsigned char* out, size_t count) const {
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int m_fd;
  std::uint64_t m_size;
};

bool SetSize(ImageFileHeader& header, long long width, long long height) {
  if (width <= 0 || height <= 0 || width > 1000000000 || height > 1000000000) return false;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  return true;
}

bool ReadBmp(const FileBytes& file, ImageFileHeader& header) {
  unsigned char h[34];
  if (!file.Read(0, h, sizeof h)) return false;
  const std::uint32_t dataOffset = Little32(h + 10), infoSize = Little32(h + 14);
  long long width, height;
  int bits;
  std::uint32_t compression = 0;
  if (infoSize == 12) {
    width = Little16(h + 18);
    height = Little16(h + 20);
    bits = Little16(h + 24);
  } else if (infoSize >= 40) {
    width = static_cast<std::int32_t>(Little32(h + 18));
    height = std::llabs(static_cast<std::int32_t>(Little32(h + 22)));
    bits = Little16(h + 28);
    compression = Little32(h + 30);
  } else {
    return false;
  }
  if (!SetSize(header, width, height)) return false;
  if (compression == 0 && bits > 0 && bits <= 32) {
    const std::uint64_t row = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
    header.cutShort = file.Size() < dataOffset + row * static_cast<std::uint64_t>(height);
  }
  return true;
}

bool ReadPng(const FileBytes& file, ImageFileHeader& header) {
  unsigned char h[24];
  if (!file.Read(0, h, sizeof h) || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
  if (!SetSize(header, Big32(h + 16), Big32(h + 20))) return false;
  // Walk the chunks to the last one; a file that ends before it was cut short.
  std::uint64_t offset = 8;
  for (;;) {
    unsigned char chunk[8];
    if (!file.Read(offset, chunk, sizeof chunk)) {
      header.cutShort = true;
      return true;
    }
    const std::uint64_t next = offset + 12 + Big32(chunk);
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      header.cutShort = next > file.Size();
      return true;
    }
    if (next > file.Size()) {
      header.cutShort = true;
      return true;
    }
    offset = next;
  }
}

bool IsStartOfFrame(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJpeg(const FileBytes& file, ImageFileHeader& header) {
  std::uint64_t offset = 2;
  bool sized = false;
  for (;;) {
    unsigned char m[2];
    if (!file.Read(offset, m, 2)) break;
    if (m[0] != 0xFF) return sized;  // not a marker where one must be
    if (m[1] == 0xFF) {  // fill byte
      ++offset;
      continue;
    }
    if (m[1] == 0xD9) return sized;  // an image without scan data; the decoder will say so
    if (m[1] == 0x01 || (m[1] >= 0xD0 && m[1] <= 0xD7)) {
      offset += 2;
      continue;
    }
    unsigned char lengthBytes[2];
    if (!file.Read(offset + 2, lengthBytes, 2)) break;
    const std::uint16_t length = Big16(lengthBytes);
    if (length < 2) return false;
    if (IsStartOfFrame(m[1])) {
      unsigned char frame[5];
      if (!file.Read(offset + 4, frame, 5)) break;
      // A height of 0 (given later by a DNL marker) is not read by the decoder either.
      if (!SetSize(header, Big16(frame + 3), Big16(frame + 1))) return false;
      sized = true;
    }
    offset += 2 + length;
    if (m[1] == 0xDA) {
      // Entropy-coded data follow; the image is complete only if the end marker comes after them.
      if (!sized) return false;
      std::vector<unsigned char> block(1 << 16);
      bool previousFF = false;
      for (std::uint64_t at = offset; at < file.Size(); at += block.size()) {
        const size_t n = static_cast<size_t>(std::min<std::uint64_t>(block.size(), file.Size() - at));
        if (!file.Read(at, block.data(), n)) break;
        for (size_t i = 0; i < n; ++i) {
          if (previousFF && block[i] == 0xD9) return true;
          previousFF = block[i] == 0xFF;
        }
      }
      header.cutShort = true;
      return true;
    }
  }
  // The file ended among the header's segments.
  if (!sized) return false;
  header.cutShort = true;
  return true;
}

// The PNM header: magic, then width and height (and more) as decimal numbers with '#' comments.
bool ReadPnm(const FileBytes& file, ImageFileHeader& header) {
  unsigned char text[1024] = {};
  const size_t n = static_cast<size_t>(std::min<std::uint64_t>(sizeof text, file.Size()));
  if (!file.Read(0, text, n)) return false;
  if (text[1] == '7') {
    // PAM: "WIDTH w" and "HEIGHT h" lines before "ENDHDR".
    const std::string head(reinterpret_cast<const char*>(text), n);
    const size_t w = head.find("\nWIDTH "), h = head.find("\nHEIGHT ");
    if (w == std::string::npos || h == std::string::npos) return false;
    return SetSize(header, std::atoll(head.c_str() + w + 7), std::atoll(head.c_str() + h + 8));
  }
  // Read as the decoder reads it, so that both see the same size: white space and comments (from '#'
  // to the end of the line) before each number, and the byte that ends a number is consumed with it,
  // so a '#' right after the width starts no comment.
  long long values[2] = {0, 0};
  size_t i = 2;
  for (long long& value : values) {
    for (;;) {
      if (i >= n) return false;
      if (std::isdigit(text[i])) break;
      if (text[i] == '#') {
        while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        ++i;
      } else if (std::isspace(text[i])) {
        ++i;
      } else {
        return false;
      }
    }
    while (i < n && std::isdigit(text[i]) && value < 1000000000000LL) value = value * 10 + (text[i++] - '0');
    ++i;  // the byte that ended the number
  }
  return SetSize(header, values[0], values[1]);
}

bool ReadTiff(const FileBytes& file, ImageFileHeader& header) {
  unsigned char h[8];
  if (!file.Read(0, h, sizeof h)) return false;
  const bool little = h[0] == 'I';
  auto u16 = [little](const unsigned char* p) { return little ? Little16(p) : Big16(p); };
  auto u32 = [little](const unsigned char* p) { return little ? Little32(p) : Big32(p); };
  const std::uint32_t directory = u32(h + 4);
  unsigned char countBytes[2];
  if (!file.Read(directory, countBytes, 2)) return false;
  const int entries = u16(countBytes);
  long long width = 0, height = 0;
  bool widthSeen = false, heightSeen = false, orientationSeen = false;
  for (int e = 0; e < entries; ++e) {
    unsigned char entry[12];
    if (!file.Read(directory + 2 + 12ull * static_cast<unsigned>(e), entry, sizeof entry)) return false;
    const int tag = u16(entry), type = u16(entry + 2);
    const long long value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : -1;
    // The decoder ignores every repetition of a tag: the size is the first entry's, also when a later
    // one claims another.
    if (tag == 256 && !widthSeen) width = value, widthSeen = true;
    if (tag == 257 && !heightSeen) height = value, heightSeen = true;
    if (tag == 274 && !orientationSeen) {
      orientationSeen = true;
      // As libtiff takes it: one integer of any width, signed or not, from 1 to 8; else the rows as stored.
      const std::uint32_t count = u32(entry + 4);
      long long orientation = 0;
      switch (type) {
        case 1: orientation = entry[8]; break;                                          // BYTE
        case 6: orientation = static_cast<signed char>(entry[8]); break;                // SBYTE
        case 3: orientation = u16(entry + 8); break;                                    // SHORT
        case 8: orientation = static_cast<std::int16_t>(u16(entry + 8)); break;         // SSHORT
        case 4: orientation = u32(entry + 8); break;                                    // LONG
        case 9: orientation = static_cast<std::int32_t>(u32(entry + 8)); break;         // SLONG
        default: break;
      }
      if (count == 1 && orientation >= 1 && orientation <= 8) header.orientation = static_cast<int>(orientation);
    }
  }
  return SetSize(header, width, height);
}

}  // namespace

std::optional<ImageFileHeader> ReadImageFileHeader(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ImageFileHeader> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::string("cannot open the file (") + std::strerror(errno) + ")");
  struct stat info {};
  const bool stated = ::fstat(fd, &info) == 0;
  const int statError = errno;
  std::optional<ImageFileHeader> result;
  std::string why;
  if (!stated) {
    why = std::string("cannot read the file (") + std::strerror(statError) + ")";
  } else if (S_ISDIR(info.st_mode)) {
    why = "is a folder, not a file";
  } else if (!S_ISREG(info.st_mode)) {
    why = "is not a regular file";
  } else {
    const FileBytes file(fd, static_cast<std::uint64_t>(info.st_size));
    unsigned char s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    file.Read(0, s, static_cast<size_t>(std::min<std::uint64_t>(8, file.Size())));
    ImageFileHeader header;
    bool (*reader)(const FileBytes&, ImageFileHeader&) = nullptr;
    if (s[0] == 'B' && s[1] == 'M') {
      header.format = "BMP", reader = ReadBmp;
    } else if (std::memcmp(s, "\x89PNG\r\n\x1a\n", 8) == 0) {
      header.format = "PNG", reader = ReadPng;
    } else if (s[0] == 0xFF && s[1] == 0xD8 && s[2] == 0xFF) {
      header.format = "JPEG", reader = ReadJpeg;
    } else if (s[0] == 'P' && s[1] >= '1' && s[1] <= '7' && std::isspace(s[2])) {
      header.format = "PNM", reader = ReadPnm;
    } else if (std::memcmp(s, "II*\0", 4) == 0 || std::memcmp(s, "MM\0*", 4) == 0) {
      header.format = "TIFF", reader = ReadTiff;
    }
    if (!reader) {
      why = "not an image format this tool reads (it reads BMP, PNG, JPEG, PNM and TIFF)";
    } else if (!reader(file, header)) {
      why = "the " + header.format + " header is damaged or gives no image size";
    } else {
      result = header;
    }
  }
  ::close(fd);
  if (!result) return fail(why);
  return result;
}

}  // namespace tessaly
