#include "files/MatchFile.h"

#include "files/AtomicFile.h"
#include "files/TextScanner.h"

namespace tessaly {

FileResult<MatchFileContents> ReadMatchFile(const std::string& path) {
  FileResult<MatchFileContents> result;
  std::string content;
  if (!ReadWholeFile(path, content, result.error)) return result;
  MatchFileContents& contents = result.value;
  TextScanner scanner(content);
  Token token;
  for (;;) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    int firstLine = 0;
    while (count < 6 && scanner.Next(token)) {
      if (count == 0) firstLine = token.line;
      const NumberStatus status = ParseInt(token.text, v[count]);
      if (status != NumberStatus::Ok) {
        contents.stoppedEarly = path + ": line " + std::to_string(token.line) + ": " + Quote(token.text) +
                                (status == NumberStatus::OutOfRange ? " is out of the integer range"
                                                                    : " is not an integer") +
                                "; reading stopped there, that record dropped";
        return result;
      }
      ++count;
    }
    if (count > 0 && count < 6) {
      contents.stoppedEarly = path + ": line " + std::to_string(firstLine) + ": the last record has only " +
                              std::to_string(count) + " of 6 numbers; it was dropped";
    }
    if (count < 6) return result;
    ++contents.recordsRead;
    contents.matches.emplace_back(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
}

std::string FormatMatches(const Matches& matches) {
  std::string text;
  text.reserve(static_cast<size_t>(matches.Count()) * 24);
  for (const Match& m : matches) {
    for (int v = 0; v < 3; ++v) {
      text += std::to_string(m.x[v]);
      text += ' ';
      text += std::to_string(m.y[v]);
      text += v < 2 ? ' ' : '\n';
    }
  }
  return text;
}

bool WriteMatchFile(const std::string& path, const Matches& matches, std::string* error) {
  return WriteFileAtomically(path, FormatMatches(matches), error);
}

}  // namespace tessaly
