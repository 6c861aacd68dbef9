#include "files/FeaturePointFile.h"

#include "files/AtomicFile.h"
#include "files/TextScanner.h"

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
  std::string content;
  if (!ReadWholeFile(path, content, result.error)) return result;
  FeaturePointFileContents& contents = result.value;
  const double r = windowRadius;
  TextScanner scanner(content);
  Token token;
  for (;;) {
    double pair[2] = {0, 0};
    int count = 0;
    while (count < 2 && scanner.Next(token)) {
      const NumberStatus status = ParseDouble(token.text, pair[count]);
      if (status != NumberStatus::Ok) {
        contents.stoppedEarly = path + ": line " + std::to_string(token.line) + ": " + Quote(token.text) +
                                (status == NumberStatus::OutOfRange ? " is too large" : " is not a number") +
                                "; reading stopped there";
        return result;
      }
      ++count;
    }
    if (count == 1) {
      contents.stoppedEarly = path + ": line " + std::to_string(token.line) +
                              ": the last pair has only one number; reading stopped there";
    }
    if (count < 2) return result;
    ++contents.pairsRead;
    const double x = pair[0], y = pair[1];
    // Compared before truncation: 95.99 lies inside a bound of 96, 96 does not. A very negative window
    // radius widens the bounds past the integers; a pair that no pixel coordinate can hold is skipped.
    const double end = 2147483648.0;  // truncation toward zero keeps x in int exactly when x < 2^31
    if (r <= x && x < width - r && r <= y && y < height - r && x < end && y < end) {
      contents.points.Append(static_cast<int>(x), static_cast<int>(y));
    }
  }
}

}  // namespace tessaly
