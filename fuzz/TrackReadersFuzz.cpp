// The track readers on any bytes: the first byte picks tracks.txt, the published tracks' table or the
// VGG layout, the rest is the file (for the VGG layout, split at '|' into the NAME.nview-corners file and
// the corner files of views 0, 1, ...). Besides not crashing, what a reader accepts is finite and in
// view order, and what the writers format from it reads back: tracks.txt to its three decimals, the
// table to its two.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "files/TrackFiles.h"
#include "files/VggTrackFiles.h"

namespace tessaly::fuzz {
namespace {

void RequireOrderedAndFinite(const std::vector<ObservedTrack>& tracks) {
  for (const ObservedTrack& track : tracks) {
    for (size_t i = 0; i < track.size(); ++i) {
      Require(track[i].view >= 0 && (i == 0 || track[i - 1].view < track[i].view), "views out of order");
      Require(std::isfinite(track[i].x) && std::isfinite(track[i].y), "a track position is not finite");
    }
  }
}

// Equal views, and positions within the rounding of the writer (with room for the last bits of a large value).
void RequireReadBack(const std::vector<ObservedTrack>& read, const std::vector<ObservedTrack>& again, double rounding) {
  Require(again.size() == read.size(), "a written track file reads back with another count of tracks");
  for (size_t t = 0; t < read.size(); ++t) {
    Require(again[t].size() == read[t].size(), "a written track reads back with another count of views");
    for (size_t i = 0; i < read[t].size(); ++i) {
      const Observation &a = read[t][i], &b = again[t][i];
      const double slack = rounding + 1e-15 * std::fmax(std::fabs(a.x), std::fabs(a.y));
      Require(a.view == b.view && std::fabs(a.x - b.x) <= slack && std::fabs(a.y - b.y) <= slack,
              "a written track position does not read back");
    }
  }
}

void FuzzTracksText(const std::uint8_t* data, size_t size) {
  const MemoryFile file(data, size);
  const auto read = ReadTracksText(file.Path());
  if (!read.Ok()) return;
  RequireOrderedAndFinite(read.value);
  const MemoryFile written(FormatTracksText(read.value));
  const auto again = ReadTracksText(written.Path());
  Require(again.Ok(), "a written tracks.txt does not read back");
  RequireReadBack(read.value, again.value, 0.0005);
}

void FuzzTracksTable(const std::uint8_t* data, size_t size) {
  const MemoryFile file(data, size);
  const auto read = ReadTracksCsv(file.Path());
  if (!read.Ok()) return;
  RequireOrderedAndFinite(read.value.tracks);
  for (const ObservedTrack& track : read.value.tracks) {
    for (const Observation& o : track) {
      Require(o.view < read.value.viewCount, "a view beyond the table's count");
      // A negative position reads back as unseen once rounded to -0.00 and paired with another; the
      // published tables hold image positions, so the comparison stops there.
      if (o.x < 0.005 || o.y < 0.005) return;
    }
  }
  if (read.value.tracks.empty()) return;
  const MemoryFile written(FormatTracksCsv(read.value.tracks, read.value.viewCount));
  const auto again = ReadTracksCsv(written.Path());
  Require(again.Ok() && again.value.viewCount == read.value.viewCount, "a written track table does not read back");
  RequireReadBack(read.value.tracks, again.value.tracks, 0.005);
}

// The VGG reader opens the corner files beside its file by name, so its files are real ones: in a folder
// of this process's own (in memory where /dev/shm is), rewritten for every input, the corner files of
// the views the input leaves out removed.
void FuzzVggTracks(const std::uint8_t* data, size_t size) {
  constexpr int kMaxViews = 8;
  // Made at the first input, removed when the process ends.
  static const struct Folder {
    Folder() : path(std::filesystem::exists("/dev/shm") ? "/dev/shm/tessaly-fuzz-XXXXXX" : "/tmp/tessaly-fuzz-XXXXXX") {
      if (!mkdtemp(path.data())) std::abort();
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  } scratch;
  const std::string& folder = scratch.path;
  const std::string nview = folder + "/t.nview-corners";
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t begin = 0;
  for (int part = 0; part <= kMaxViews; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "/t.%03d.corners", part - 1);
    const std::string path = part == 0 ? nview : folder + name;
    if (begin > text.size()) {
      std::remove(path.c_str());
      continue;
    }
    const size_t end = part == kMaxViews ? text.size() : std::min(text.find('|', begin), text.size());
    std::ofstream(path, std::ios::binary) << text.substr(begin, end - begin);
    begin = end + 1;
  }
  const auto read = ReadVggTracks(nview);
  if (!read.Ok()) return;
  RequireOrderedAndFinite(read.value.tracks);
  for (const ObservedTrack& track : read.value.tracks) {
    for (const Observation& o : track) Require(o.view < read.value.viewCount, "a view beyond the file's count");
  }
}

}  // namespace
}  // namespace tessaly::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      tessaly::fuzz::FuzzTracksText(data + 1, size - 1);
      break;
    case 1:
      tessaly::fuzz::FuzzTracksTable(data + 1, size - 1);
      break;
    default:
      tessaly::fuzz::FuzzVggTracks(data + 1, size - 1);
  }
  return 0;
}
