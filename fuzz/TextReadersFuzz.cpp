// The text readers on any bytes: the first byte picks the reader, the rest is the file. Besides not
// crashing, each reader keeps what it promises: numbers it accepts are finite, points lie inside the
// bounds and are not repeated, and what the writers format from a result reads back the same.

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "MemoryFile.h"
#include "files/FeaturePointFile.h"
#include "files/GeometryFiles.h"
#include "files/MatchFile.h"
#include "files/SequenceListFile.h"
#include "files/SubpixelMatchFile.h"

namespace tessaly::fuzz {
namespace {

// Takes the geometry readers' results alike, since it needs only a range of numbers. One NaN or
// infinity ends the process through Require.
template <typename Array>
void RequireFinite(const Array& values) {
  for (const auto v : values) Require(std::isfinite(v), "a geometry reader accepted a number that is not finite");
}

void FuzzFeaturePoints(const std::uint8_t* data, size_t size) {
  // The bounds take three bytes. A shorter input must stop here, before data[2] is read past the
  // end and size - 3 wraps round to a huge length.
  if (size < 3) return;
  // A small image, so the bounds are met often; a negative radius widens them.
  const int width = data[0], height = data[1], radius = static_cast<std::int8_t>(data[2]);
  const MemoryFile file(data + 3, size - 3);
  const auto read = ReadFeaturePointFile(file.Path(), width, height, radius);
  if (!read.Ok()) return;
  const FeaturePointFileContents& contents = read.value;
  // Not an equality: a pair may be read and then neither kept nor counted as a duplicate.
  Require(contents.points.Count() + contents.duplicatesDropped <= contents.pairsRead, "more points than pairs");
  std::set<std::pair<int, int>> seen;
  for (const FeaturePoint& p : contents.points) {
    // The range is half open. With width 10, radius 3 allows x from 3 to 6 and radius -2 allows -2
    // to 11; with width 4 and radius 3 no x fits, so any point kept fails.
    Require(radius <= p.x && p.x < width - radius && radius <= p.y && p.y < height - radius,
            "a point outside the bounds was kept");
    Require(seen.emplace(p.x, p.y).second, "a repeated point was kept");
  }
  // The second reading uses the same bounds, so points that passed the checks above must all
  // survive it. An empty list takes this path too and must still read back as a success.
  const MemoryFile written(FormatFeaturePoints(contents.points));
  const auto again = ReadFeaturePointFile(written.Path(), width, height, radius);
  Require(again.Ok() && again.value.stoppedEarly.empty() && again.value.duplicatesDropped == 0 &&
              again.value.points == contents.points,
          "the formatted points do not read back the same");
}

void FuzzMatches(const std::uint8_t* data, size_t size) {
  const MemoryFile file(data, size);
  const auto read = ReadMatchFile(file.Path());
  if (!read.Ok()) return;
  Require(read.value.recordsRead == static_cast<int>(read.value.matches.size()), "records miscounted");
  Matches matches;
  for (const Match& m : read.value.matches) matches.Append(m);
  // The file has to outlive the reading below, because its path names a descriptor that the
  // destructor closes.
  const MemoryFile written(FormatMatches(matches));
  const auto again = ReadMatchFile(written.Path());
  Require(again.Ok() && again.value.stoppedEarly.empty() && again.value.matches == read.value.matches,
          "the formatted matches do not read back the same");
}

// Within the rounding to 1/1000 pixel, with room for the last bits of a large coordinate.
bool RoundedClose(double written, double read) { return std::fabs(written - read) <= 0.0005 + 1e-6; }

// The text form rounds, so the number of matches is compared exactly but the coordinates with a
// tolerance: 12.3456 is written as 12.346, which is 0.0004 off and passes.
void FuzzSubpixelMatches(const std::uint8_t* data, size_t size) {
  const MemoryFile file(data, size);
  const auto read = ReadSubpixelMatchFile(file.Path());
  if (!read.Ok()) return;
  for (const SubpixelMatch& m : read.value.matches) {
    for (int v = 0; v < 3; ++v) {
      // Tested before the size limit, because an infinity would leave through that return
      // unreported and a NaN would compare false and slip past it.
      Require(std::isfinite(m.x[v]) && std::isfinite(m.y[v]), "a sub-pixel coordinate is not finite");
      // Coordinates of any image; the writer's fixed three decimals are not meant for more.
      if (std::fabs(m.x[v]) > 1e9 || std::fabs(m.y[v]) > 1e9) return;
    }
  }
  const MemoryFile written(FormatSubpixelMatches(read.value.matches));
  const auto again = ReadSubpixelMatchFile(written.Path());
  // The equal sizes also guard the loop below, which uses one index for both lists.
  Require(again.Ok() && again.value.stoppedEarly.empty() && again.value.matches.size() == read.value.matches.size(),
          "the formatted sub-pixel matches do not read back");
  for (size_t i = 0; i < read.value.matches.size(); ++i) {
    for (int v = 0; v < 3; ++v) {
      Require(RoundedClose(again.value.matches[i].x[v], read.value.matches[i].x[v]) &&
                  RoundedClose(again.value.matches[i].y[v], read.value.matches[i].y[v]),
              "a sub-pixel coordinate moved by more than the rounding to 1/1000");
    }
  }
}

}  // namespace
}  // namespace tessaly::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace tessaly;
  using namespace tessaly::fuzz;
  if (size == 0) return 0;
  // A first byte of 10 gives 2, the tensor reader with its flag false; 7 falls to the default.
  // Renumbering the cases changes which reader a saved input reaches.
  const std::uint8_t reader = data[0] % 8;
  // Pointer and length move together. An input of one byte leaves an empty file, which every
  // reader must cope with.
  ++data;
  --size;
  switch (reader) {
    case 0: {
      const MemoryFile file(data, size);
      const auto F = ReadFundamentalMatrixFile(file.Path());
      if (F.Ok()) RequireFinite(F.value);
      break;
    }
    case 1:
    case 2: {
      const MemoryFile file(data, size);
      const auto T = ReadTrifocalTensorFile(file.Path(), reader == 1);
      if (T.Ok()) RequireFinite(T.value);
      break;
    }
    case 3: {
      const MemoryFile file(data, size);
      const auto P = ReadProjectionMatrixFile(file.Path());
      if (P.Ok()) RequireFinite(P.value);
      break;
    }
    case 4:
      FuzzFeaturePoints(data, size);
      break;
    case 5:
      FuzzMatches(data, size);
      break;
    case 6:
      FuzzSubpixelMatches(data, size);
      break;
    default: {
      const MemoryFile file(data, size);
      FileDigest digest;
      const auto views = ReadSequenceList(file.Path(), &digest);
      if (views.Ok()) {
        Require(views.value.size() <= static_cast<size_t>(kSequenceViewLimit), "more views than the bound");
        // The size here no longer counts the byte that picked the reader, so it is the length of
        // the file itself.
        Require(digest.size == size, "the digest of the list is not of the bytes read");
        for (const SequenceView& view : views.value) {
          Require(!view.image.empty() && !view.camera.empty(), "a sequence view without a path");
          Require(view.image.find_first_of(" \t\n\r#") == std::string::npos &&
                      view.camera.find_first_of(" \t\n\r#") == std::string::npos,
                  "a sequence path holds white space or a comment");
        }
      } else {
        // A list refused halfway must not hand out the views read before the error.
        Require(views.value.empty(), "a refused list gave views");
      }
      break;
    }
  }
  // Refused files end here as well: a refusal is a valid outcome, while a broken property aborts
  // inside Require.
  return 0;
}
