/*
 * Reads the cameras and images of a COLMAP model and refuses input that does not hold together.
 * ReadColmapModel picks the binary or the text form, reads both lists through the two functions
 * that callers can also use alone, then checks the ids across them. Binary records are pulled
 * through BinaryReader, text records arrive line by line from ReadRecordLines. The record readers
 * return an error text, empty on success, which becomes the error of the FileResult. The table
 * kModels serves both forms and tells ColmapPinholeIntrinsics where a camera's distortion
 * parameters begin.
 */
#include "files/ColmapModelReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>

#include "files/TextScanner.h"

namespace tessaly {

namespace {

// One row of kModels. A row's position is the id that binary files store, so rows can be added
// only at the end, in the order of COLMAP's ids. FindModel finds the same row by name.
struct ModelKind {
  const char* name;
  int parameters;
  // Equals parameters for a model without distortion, as in PINHOLE with 4 and 4, so the test for
  // zero distortion has nothing to visit.
  int distortionFrom;  // index of the first distortion parameter; -1 where no pinhole holds the model
};

// COLMAP's camera models by their ids in the binary files.
constexpr ModelKind kModels[] = {
    {"SIMPLE_PINHOLE", 3, 3}, {"PINHOLE", 4, 4},           {"SIMPLE_RADIAL", 4, 3},         {"RADIAL", 5, 3},
    {"OPENCV", 8, 4},         {"OPENCV_FISHEYE", 8, -1},   {"FULL_OPENCV", 12, 4},          {"FOV", 5, -1},
    {"SIMPLE_RADIAL_FISHEYE", 4, -1}, {"RADIAL_FISHEYE", 5, -1}, {"THIN_PRISM_FISHEYE", 12, -1},
    {"RAD_TAN_THIN_PRISM_FISHEYE", 16, -1},
};

// The pointer refers into the static table and stays valid. The name must match exactly, case
// included; null means unknown.
const ModelKind* FindModel(std::string_view name) {
  for (const ModelKind& kind : kModels) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

// Opens the file to find out, so one that is there but cannot be read counts as absent.
bool FileExists(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

// Little-endian values from a stream whose size is known, so that no count can ask for more than the
// file holds.
class BinaryReader {
 public:
  // Measures the file by seeking to its end, then goes back to the start. When opening fails,
  // m_size and m_pos both stay 0, so Left() is 0 and reads fail.
  explicit BinaryReader(const std::string& path) : m_in(path, std::ios::binary) {
    if (m_in) {
      m_in.seekg(0, std::ios::end);
      m_size = static_cast<std::uint64_t>(m_in.tellg());
      m_in.seekg(0);
    }
  }
  bool Open() const { return static_cast<bool>(m_in); }
  std::uint64_t Left() const { return m_size - m_pos; }
  // Takes sizeof(T) bytes or fails and leaves value as it was. T must be a plain number type,
  // since its bytes are copied in directly.
  template <typename T>
  bool Read(T& value) {
    unsigned char bytes[sizeof(T)];
    if (Left() < sizeof(T) || !m_in.read(reinterpret_cast<char*>(bytes), sizeof(T))) return false;
    m_pos += sizeof(T);
    std::memcpy(&value, bytes, sizeof(T));  // the files are little-endian, as this machine
    return true;
  }
  // Collects characters up to the zero byte, which is consumed but not stored. Reaching the end of
  // the file without one is a failure, though name then holds what was read.
  bool ReadName(std::string& name) {
    name.clear();
    for (char c; Left() > 0 && m_in.get(c);) {
      ++m_pos;
      if (c == '\0') return true;
      name += c;
    }
    return false;
  }
  bool Skip(std::uint64_t bytes) {
    // A seek past the end of a file need not fail, so the distance is checked against Left()
    // first.
    if (Left() < bytes) return false;
    m_in.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
    m_pos += bytes;
    return static_cast<bool>(m_in);
  }

 private:
  std::ifstream m_in;
  // m_pos counts the bytes consumed and must not pass m_size, or the unsigned difference in Left()
  // would wrap. A method that moves the stream has to advance it too.
  std::uint64_t m_size = 0, m_pos = 0;
};

bool Finite(const double* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// A binary file ends with its last record: bytes after it mean the count at its start is not the
// count of its records, and records would be lost without a word.
std::string Rest(const BinaryReader& in, const std::string& path, std::uint64_t count, const char* what) {
  if (in.Left() == 0) return {};
  return path + ": " + std::to_string(in.Left()) + " bytes after the " + std::to_string(count) + " " + what +
         " its count announces: the count is wrong or the file is not COLMAP's";
}

// The count is held against 48 bytes per camera, 24 + 3 * 8, before any record is read: with 100
// bytes left, 2 cameras may follow and 3 are refused.
std::string ReadBinaryCameras(const std::string& path, std::vector<ColmapModelCamera>& cameras) {
  BinaryReader in(path);
  if (!in.Open()) return path + ": cannot open the file";
  std::uint64_t count = 0;
  if (!in.Read(count)) return path + ": no camera count";
  // A camera takes at least 24 bytes and three parameters.
  if (count > in.Left() / 48) return path + ": " + std::to_string(count) + " cameras, more than the file holds";
  for (std::uint64_t n = 0; n < count; ++n) {
    // COLMAP's camera ids are unsigned 32-bit numbers, its model ids signed.
    std::uint32_t id = 0;
    std::int32_t model = 0;
    std::uint64_t width = 0, height = 0;
    // Names the record by its position, from 1, because the id itself may be what is cut off.
    const std::string where = path + ": camera " + std::to_string(n + 1);
    if (!in.Read(id) || !in.Read(model) || !in.Read(width) || !in.Read(height)) return where + " is cut short";
    // The number indexes kModels below, so it has to be in range first.
    if (model < 0 || model >= static_cast<int>(std::size(kModels))) {
      return where + " has model id " + std::to_string(model) + ", which this tool does not know";
    }
    ColmapModelCamera camera;
    camera.id = id;
    camera.model = kModels[model].name;
    // The file holds unsigned 64-bit sizes; the cap of 2^40 keeps a huge one from turning negative
    // in the signed field. A width of 640 stays 640.
    camera.width = static_cast<long long>(std::min<std::uint64_t>(width, 1ull << 40));
    camera.height = static_cast<long long>(std::min<std::uint64_t>(height, 1ull << 40));
    // The file stores no parameter count, the model alone decides it: PINHOLE is followed by 4
    // doubles, 32 bytes.
    camera.params.resize(static_cast<size_t>(kModels[model].parameters));
    for (double& value : camera.params) {
      if (!in.Read(value)) return where + " is cut short";
    }
    if (!Finite(camera.params.data(), camera.params.size())) return where + " has a parameter that is not finite";
    cameras.push_back(std::move(camera));
  }
  return Rest(in, path, count, "cameras");
}

std::string ReadBinaryImages(const std::string& path, std::vector<ColmapModelImage>& images) {
  BinaryReader in(path);
  if (!in.Open()) return path + ": cannot open the file";
  std::uint64_t count = 0;
  if (!in.Read(count)) return path + ": no image count";
  // 73 bytes is the smallest record: 4 for the id, 56 for the pose, 4 for the camera id, 1 for the
  // end of an empty name and 8 for the point count.
  if (count > in.Left() / 73) return path + ": " + std::to_string(count) + " images, more than the file holds";
  for (std::uint64_t n = 0; n < count; ++n) {
    const std::string where = path + ": image " + std::to_string(n + 1);
    std::uint32_t id = 0, cameraId = 0;
    ColmapModelImage image;
    // Once one read fails, the short-circuit keeps the later ones from running, so a single test
    // below covers the whole record.
    bool read = in.Read(id);
    for (double& value : image.q) read = read && in.Read(value);
    for (double& value : image.t) read = read && in.Read(value);
    read = read && in.Read(cameraId) && in.ReadName(image.name);
    std::uint64_t points = 0;
    if (!read || !in.Read(points)) return where + " is cut short";
    // Dividing first means that points * 24 cannot overflow in the second test. The points are not
    // kept, but they must be stepped over to reach the next image.
    if (points > in.Left() / 24 || !in.Skip(points * 24)) return where + " is cut short in its 2-D points";
    if (!Finite(image.q.data(), 4) || !Finite(image.t.data(), 3)) return where + " has a pose that is not finite";
    image.id = id;
    image.cameraId = cameraId;
    images.push_back(std::move(image));
  }
  return Rest(in, path, count, "images");
}

// The text files: '#' starts a comment line; values are separated by blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  TextScanner scanner(line);
  for (Token token; scanner.Next(token);) fields.push_back(token.text);
  return fields;
}

// Accepts whole numbers from 0 to 4294967295; 1.5 and -1 are refused. A double holds each of these
// exactly, so the cast loses nothing. Widths and heights of text cameras go through here as well.
bool ParseId(std::string_view text, long long& id) {
  double value = 0;
  if (ParseDouble(text, value) != NumberStatus::Ok || value != std::floor(value) || value < 0 || value > 4294967295.0) {
    return false;
  }
  id = static_cast<long long>(value);
  return true;
}

// The views point into text, which must outlive them. Blank lines are kept, so that index plus 1
// is the line number and an empty points line is still seen. Text that ends in a line end yields
// one more, empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Text with CRLF line ends leaves a carriage return here, which Skipped would not take for a
    // blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool Skipped(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

// Hands every line that is neither blank nor a comment to read(fields, where, n, lines), which may move
// n on past lines of its own; stops at the first error read returns.
template <typename ReadRecord>
std::string ReadRecordLines(const std::string& path, ReadRecord read) {
  // The views in lines point into content, so it has to live through the whole loop, and read must
  // copy what it keeps.
  std::string content, error;
  if (!ReadWholeFile(path, content, error)) return error;
  const std::vector<std::string_view> lines = Lines(content);
  for (size_t n = 0; n < lines.size(); ++n) {
    if (Skipped(lines[n])) continue;
    const std::string why = read(Fields(lines[n]), path + ": line " + std::to_string(n + 1), n, lines);
    if (!why.empty()) return why;
  }
  return {};
}

// The caller has to make sure that fields holds first + count entries and that values has room for
// count; neither is tested here. On an error, the values before the bad field are already written.
std::string ParseNumbers(const std::vector<std::string_view>& fields, size_t first, size_t count, double* values,
                         const std::string& where) {
  for (size_t i = 0; i < count; ++i) {
    if (ParseDouble(fields[first + i], values[i]) != NumberStatus::Ok) {
      return where + ": '" + std::string(fields[first + i]) + "' is not a number";
    }
  }
  return {};
}

std::string ReadTextCameras(const std::string& path, std::vector<ColmapModelCamera>& cameras) {
  return ReadRecordLines(path, [&](const std::vector<std::string_view>& fields, const std::string& where, size_t&,
                                   const std::vector<std::string_view>&) {
    ColmapModelCamera camera;
    if (fields.size() < 4 || !ParseId(fields[0], camera.id) || !ParseId(fields[2], camera.width) ||
        !ParseId(fields[3], camera.height)) {
      return where + ": not a camera (CAMERA_ID MODEL WIDTH HEIGHT PARAMS...)";
    }
    camera.model = std::string(fields[1]);
    const ModelKind* kind = FindModel(fields[1]);
    if (!kind) return where + ": camera model " + camera.model + ", which this tool does not know";
    // Four fixed fields come before the parameters: '1 PINHOLE 640 480 500 500 320 240' has 4 + 4
    // = 8 fields.
    if (static_cast<int>(fields.size()) != 4 + kind->parameters) {
      return where + ": " + camera.model + " takes " + std::to_string(kind->parameters) + " parameters, not " +
             std::to_string(fields.size() - 4);
    }
    camera.params.resize(fields.size() - 4);
    std::string why = ParseNumbers(fields, 4, camera.params.size(), camera.params.data(), where);
    if (why.empty()) cameras.push_back(std::move(camera));
    return why;
  });
}

std::string ReadTextImages(const std::string& path, std::vector<ColmapModelImage>& images) {
  return ReadRecordLines(path, [&](const std::vector<std::string_view>& fields, const std::string& where, size_t& n,
                                   const std::vector<std::string_view>& lines) {
    ColmapModelImage image;
    // Exactly ten fields, so a name with a blank in it is refused rather than cut.
    if (fields.size() != 10 || !ParseId(fields[0], image.id) || !ParseId(fields[8], image.cameraId)) {
      return where + ": not an image (IMAGE_ID QW QX QY QZ TX TY TZ CAMERA_ID NAME)";
    }
    double pose[7];
    const std::string why = ParseNumbers(fields, 1, 7, pose, where);
    if (!why.empty()) return why;
    image.q = {pose[0], pose[1], pose[2], pose[3]};
    image.t = {pose[4], pose[5], pose[6]};
    image.name = std::string(fields[9]);
    images.push_back(std::move(image));
    // The next line holds its 2-D points, empty or not, as triples (X Y POINT3D_ID). A line of ten
    // fields is never that: it is the next image, and a file without the points lines would lose every
    // second image if it were skipped.
    if (n + 1 < lines.size() && Fields(lines[n + 1]).size() % 3 != 0) {
      return path + ": line " + std::to_string(n + 2) + ": not the 2-D points of the image on line " +
             std::to_string(n + 1) + " (images.txt has two lines per image: the pose, then the points)";
    }
    // Steps over the points line; the loop in ReadRecordLines then moves on to the next image. An
    // empty points line has 0 fields and passes the test above, while an image line leaves 10 % 3
    // = 1 and is refused.
    ++n;
    return std::string();
  });
}

// A name relative to the images folder that stays in it: not absolute, no '..' among its parts.
bool InsideImageFolder(const std::string& name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  // Both kinds of slash separate parts, and only a whole part counts: 'a/../b.jpg' is refused,
  // 'a..b.jpg' is accepted.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The names are paths into the images folder that the import lists: each must stay inside it and
// name one image only.
std::string CheckImageNames(const std::string& path, const std::vector<ColmapModelImage>& images) {
  std::set<std::string> names;
  for (const ColmapModelImage& image : images) {
    const std::string which = path + ": image " + std::to_string(image.id);
    if (image.name.empty()) return which + " has no name";
    if (!InsideImageFolder(image.name)) {
      return which + " is named '" + image.name + "', which leaves the images folder (names are relative to it)";
    }
    if (!names.insert(image.name).second) return which + " has the name '" + image.name + "' of an image before it";
  }
  return {};
}

}  // namespace

// On an error the value may still hold the cameras read before it, so test Ok() before using them.
FileResult<std::vector<ColmapModelCamera>> ReadColmapCameras(const std::string& path, bool binary) {
  FileResult<std::vector<ColmapModelCamera>> result;
  result.error = binary ? ReadBinaryCameras(path, result.value) : ReadTextCameras(path, result.value);
  return result;
}

FileResult<std::vector<ColmapModelImage>> ReadColmapImages(const std::string& path, bool binary) {
  FileResult<std::vector<ColmapModelImage>> result;
  result.error = binary ? ReadBinaryImages(path, result.value) : ReadTextImages(path, result.value);
  // Only a list read to its end is checked, so a reading error is not replaced by one about names.
  if (result.Ok()) result.error = CheckImageNames(path, result.value);
  return result;
}

FileResult<ColmapModel> ReadColmapModel(const std::string& folder) {
  FileResult<ColmapModel> result;
  ColmapModel& model = result.value;
  // Both binary files are needed: with cameras.bin alone, the text form is tried. There only
  // cameras.txt is looked for; a missing images.txt is left for ReadColmapImages to report.
  model.binary = FileExists(folder + "/cameras.bin") && FileExists(folder + "/images.bin");
  if (!model.binary && !FileExists(folder + "/cameras.txt")) {
    result.error = folder + ": no COLMAP model (cameras.bin and images.bin, or cameras.txt and images.txt)";
    return result;
  }
  const std::string suffix = model.binary ? ".bin" : ".txt";
  FileResult<std::vector<ColmapModelCamera>> cameras = ReadColmapCameras(folder + "/cameras" + suffix, model.binary);
  if (!cameras.Ok()) {
    result.error = cameras.error;
    return result;
  }
  const std::string images = folder + "/images" + suffix;
  FileResult<std::vector<ColmapModelImage>> imagesRead = ReadColmapImages(images, model.binary);
  if (!imagesRead.Ok()) {
    result.error = imagesRead.error;
    return result;
  }
  model.cameras = std::move(cameras.value);
  model.images = std::move(imagesRead.value);

  // The camera ids are all collected before the first image is looked at, since an image may refer
  // to a camera anywhere in the list.
  std::set<long long> cameraIds, imageIds;
  for (const ColmapModelCamera& camera : model.cameras) {
    if (!cameraIds.insert(camera.id).second) {
      result.error = folder + "/cameras" + suffix + ": camera " + std::to_string(camera.id) + " is listed twice";
      return result;
    }
  }
  for (const ColmapModelImage& image : model.images) {
    if (!imageIds.insert(image.id).second) {
      result.error = images + ": image " + std::to_string(image.id) + " is listed twice";
    } else if (!cameraIds.count(image.cameraId)) {
      result.error = images + ": image " + std::to_string(image.id) + " (" + image.name + ") has camera " +
                     std::to_string(image.cameraId) + ", which the model does not list";
    }
    if (!result.Ok()) return result;
  }
  return result;
}

// The content of pinhole counts only when this returns true: it is already filled in when the
// focal length is refused. why may be null and is left alone on success.
bool ColmapPinholeIntrinsics(const ColmapModelCamera& camera, ColmapPinhole& pinhole, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = "camera " + std::to_string(camera.id) + " (" + camera.model + ") " + reason;
    return false;
  };
  const ModelKind* kind = FindModel(camera.model);
  if (!kind || static_cast<int>(camera.params.size()) != kind->parameters) return fail("is not a camera model this tool knows");
  // Has to come before the loop: -1 turned into a size_t is a huge index, so the loop would not
  // run and the model would pass as free of distortion.
  if (kind->distortionFrom < 0) return fail("is a fisheye model, which no camera matrix holds");
  for (size_t i = static_cast<size_t>(kind->distortionFrom); i < camera.params.size(); ++i) {
    if (camera.params[i] != 0) return fail("has lens distortion, which no camera matrix holds");
  }
  const std::vector<double>& p = camera.params;
  // One focal length where the model has one (the first parameter), else fx and fy.
  if (kind->distortionFrom == 3) {
    // SIMPLE_RADIAL with 500 320 240 0 gives fx = fy = 500, cx = 320 and cy = 240.
    pinhole = {p[0], p[0], p[1], p[2]};
  } else {
    pinhole = {p[0], p[1], p[2], p[3]};
  }
  // Written as a negation so that NaN, for which the comparison is false, is refused too.
  if (!(pinhole.fx > 0 && pinhole.fy > 0)) return fail("has a focal length that is not positive");
  return true;
}

}  // namespace tessaly
