#include "files/SubpixelMatchFile.h"

#include <cmath>
#include <cstdio>

#include "files/AtomicFile.h"
#include "files/TextScanner.h"

namespace tessaly {

FileResult<SubpixelMatchFileContents> ReadSubpixelMatchFile(const std::string& path) {
  FileResult<SubpixelMatchFileContents> result;
  std::string content;
  if (!ReadWholeFile(path, content, result.error)) return result;
  SubpixelMatchFileContents& contents = result.value;
  TextScanner scanner(content);
  Token token;
  for (;;) {
    double v[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    int firstLine = 0;
    while (count < 6 && scanner.Next(token)) {
      if (count == 0) firstLine = token.line;
      if (ParseDouble(token.text, v[count]) != NumberStatus::Ok) {
        contents.stoppedEarly = path + ": line " + std::to_string(token.line) + ": " + Quote(token.text) +
                                " is not a decimal number; reading stopped there, that record dropped";
        return result;
      }
      ++count;
    }
    if (count > 0 && count < 6) {
      contents.stoppedEarly = path + ": line " + std::to_string(firstLine) + ": the last record has only " +
                              std::to_string(count) + " of 6 numbers; it was dropped";
    }
    if (count < 6) return result;
    contents.matches.emplace_back(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
}

namespace {

void AppendCoordinate(std::string& text, double value) {
  char number[40];
  // Rounded to 1/1000 pixel; a value that rounds to zero is written without a sign.
  const double rounded = std::round(value * 1000) / 1000;
  std::snprintf(number, sizeof number, "%.3f", rounded == 0 ? 0.0 : rounded);
  text += number;
}

}  // namespace

std::string FormatSubpixelMatches(const std::vector<SubpixelMatch>& matches) {
  std::string text;
  text.reserve(matches.size() * 48);
  for (const SubpixelMatch& m : matches) {
    for (int v = 0; v < 3; ++v) {
      AppendCoordinate(text, m.x[v]);
      text += ' ';
      AppendCoordinate(text, m.y[v]);
      text += v < 2 ? ' ' : '\n';
    }
  }
  return text;
}

bool WriteSubpixelMatchFile(const std::string& path, const std::vector<SubpixelMatch>& matches, std::string* error) {
  return WriteFileAtomically(path, FormatSubpixelMatches(matches), error);
}

}  // namespace tessaly
