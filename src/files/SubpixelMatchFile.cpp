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

// Rounded to 1/1000 pixel; a value that rounds to zero is written without a sign. The whole thousandths
// are written as digits (printf's decimal conversion cost more than the refinement itself); they are
// exactly what "%.3f" prints of the rounded value, which lies within 0.11 thousandth of them below
// 1e15 thousandths. Beyond that, and for a value that is no number, printf writes it.
void AppendCoordinate(std::string& text, double value) {
  const double thousandths = std::round(value * 1000);
  if (!(std::abs(thousandths) < 1e15)) {
    char number[400];
    std::snprintf(number, sizeof number, "%.3f", thousandths / 1000);
    text += number;
    return;
  }
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  auto magnitude = static_cast<unsigned long long>(std::abs(thousandths));
  for (int place = 0; place < 3; ++place, magnitude /= 10) *--p = static_cast<char>('0' + magnitude % 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (thousandths < 0) *--p = '-';
  text.append(p, end);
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
