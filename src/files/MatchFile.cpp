/*
 * Turns match text into records and back. The reader pulls tokens from one TextStream, gathers
 * them six at a time and appends a record only once all six have parsed, so a partial record never
 * reaches the list. Bad content ends the reading with a message but keeps the earlier records,
 * while a failed open or read sets the error. The writer builds the whole text first and hands it
 * over in one call.
 */
#include "files/MatchFile.h"

#include "files/AtomicFile.h"
#include "files/TextStream.h"

namespace tessaly {

FileResult<MatchFileContents> ReadMatchFile(const std::string& path) {
  FileResult<MatchFileContents> result;
  TextStream stream;
  if (!stream.Open(path, result.error)) return result;
  stream.SetByteLimit(kMatchFileByteLimit);
  MatchFileContents& contents = result.value;
  Token token;
  for (;;) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    // A record may spread over several lines, so messages about a whole record name the line it
    // began on; a bad token is reported at its own line.
    int firstLine = 0;
    while (count < 6 && stream.Next(token)) {
      if (count == 0) firstLine = token.line;
      const NumberStatus status = stream.TokenTooLong() ? NumberStatus::NotANumber : ParseInt(token.text, v[count]);
      if (status != NumberStatus::Ok) {
        contents.stoppedEarly = path + ": line " + std::to_string(token.line) + ": " + Quote(token.text) +
                                (status == NumberStatus::OutOfRange ? " is out of the integer range"
                                                                    : " is not an integer") +
                                "; reading stopped there, that record dropped";
        return result;
      }
      ++count;
    }
    // Next gives false for a read failure, the byte limit and the plain end alike, so the first
    // two are ruled out before a short count is taken as the end of the file.
    if (!stream.Error().empty()) {
      result.error = stream.Error();
      return result;
    }
    if (stream.LimitReached()) {
      contents.stoppedEarly = path + ": goes on past " + ByteText(kMatchFileByteLimit) +
                              ", more than a match file holds; reading stopped there";
      return result;
    }
    if (count > 0 && count < 6) {
      contents.stoppedEarly = path + ": line " + std::to_string(firstLine) + ": the last record has only " +
                              std::to_string(count) + " of 6 numbers; it was dropped";
    }
    if (count < 6) return result;
    // Tested only after a further full record has been read, so a file with exactly
    // kMatchRecordLimit records ends without a message.
    if (contents.recordsRead == kMatchRecordLimit) {
      contents.stoppedEarly = path + ": line " + std::to_string(firstLine) + ": holds more than " +
                              std::to_string(kMatchRecordLimit) + " matches; reading stopped there";
      return result;
    }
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
