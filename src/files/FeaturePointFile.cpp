#include "files/FeaturePointFile.h"

#include "files/AtomicFile.h"
#include "files/TextStream.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace tessaly {

std::string FormatFeaturePoints(const FeaturePointList& points) {
  std::string text;
  text.reserve(static_cast<size_t>(points.Count()) * 10);
  for (const FeaturePoint& p : points) {
    text += std::to_string(p.x);
    text += ' ';
    text += std::to_string(p.y);
    text += '\n';
  }
  return text;
}

bool WriteFeaturePointFile(const std::string& path, const FeaturePointList& points, std::string* error) {
  return WriteFileAtomically(path, FormatFeaturePoints(points), error);
}

FileResult<FeaturePointFileContents> ReadFeaturePointFile(const std::string& path, int width, int height,
                                                          int windowRadius) {
  FileResult<FeaturePointFileContents> result;
  TextStream stream;
  if (!stream.Open(path, result.error)) return result;
  // An image holds one point per pixel at most; a file (or a pipe) that goes on past that is not read on.
  const long long pixels = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
  const long long pairLimit = std::max(pixels, kFeaturePointPairsAlways);
  stream.SetByteLimit(static_cast<std::uint64_t>(pairLimit) * 64 + 4096);
  FeaturePointFileContents& contents = result.value;
  std::unordered_set<std::uint64_t> seen;
  const double r = windowRadius;
  Token token;
  for (;;) {
    double pair[2] = {0, 0};
    int count = 0;
    while (count < 2 && stream.Next(token)) {
      const NumberStatus status = stream.TokenTooLong() ? NumberStatus::NotANumber : ParseDouble(token.text, pair[count]);
      if (status != NumberStatus::Ok) {
        contents.stoppedEarly = path + ": line " + std::to_string(token.line) + ": " + Quote(token.text) +
                                (status == NumberStatus::OutOfRange ? " is too large" : " is not a number") +
                                "; reading stopped there";
        return result;
      }
      ++count;
    }
    if (!stream.Error().empty()) {
      result.error = stream.Error();
      return result;
    }
    if (stream.LimitReached()) {
      contents.stoppedEarly = path + ": goes on past " + ByteText(stream.BytesRead()) +
                              ", more than a feature point file of a " + std::to_string(width) + " x " +
                              std::to_string(height) + " image holds; reading stopped there";
      return result;
    }
    if (count == 1) {
      contents.stoppedEarly = path + ": line " + std::to_string(token.line) +
                              ": the last pair has only one number; reading stopped there";
    }
    if (count < 2) return result;
    if (contents.pairsRead == pairLimit) {
      contents.stoppedEarly = path + ": line " + std::to_string(token.line) + ": holds more than " +
                              std::to_string(pairLimit) + " points, more than a " + std::to_string(width) + " x " +
                              std::to_string(height) + " image has pixels; reading stopped there";
      return result;
    }
    ++contents.pairsRead;
    const double x = pair[0], y = pair[1];
    // Compared before truncation: 95.99 lies inside a bound of 96, 96 does not. A very negative window
    // radius widens the bounds past the integers; a pair that no pixel coordinate can hold is skipped.
    const double end = 2147483648.0;  // truncation toward zero keeps x in int exactly when x < 2^31
    if (r <= x && x < width - r && r <= y && y < height - r && x < end && y < end) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      // The same position twice would only be matched twice, at twice the cost; the tool never writes it.
      const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(px)) << 32) |
                                static_cast<std::uint32_t>(py);
      if (!seen.insert(key).second) {
        ++contents.duplicatesDropped;
        continue;
      }
      contents.points.Append(px, py);
    }
  }
}

}  // namespace tessaly
