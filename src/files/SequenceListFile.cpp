/*
 * Reads a list of views token by token and groups the tokens into lines by their line numbers,
 * since the stream itself does not report line ends. Fields collect until a token from a later
 * line arrives; finishLine then checks them and appends one view. The first error stops the
 * reading, and a failed result carries no views.
 */
#include "files/SequenceListFile.h"

#include <filesystem>

#include "files/TextStream.h"

namespace tessaly {

namespace {
std::string Resolve(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path(name);
  // Normalising works on the text alone, without touching the disk: folder "/data/list" and name
  // "../a.png" give "/data/a.png".
  return (path.is_absolute() ? path : folder / path).lexically_normal().string();
}
}  // namespace

FileResult<std::vector<SequenceView>> ReadSequenceList(const std::string& path, FileDigest* digest) {
  FileResult<std::vector<SequenceView>> result;
  TextStream stream;
  if (!stream.Open(path, result.error)) return result;
  stream.SetByteLimit(kSequenceListByteLimit);
  if (digest) stream.KeepDigest();
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // The fields of the line being read; a '#' ends the line's fields.
  std::vector<std::string> fields;
  int fieldsLine = 0, commentLine = 0;
  // Runs when a new line starts and once more after the loop, because no token follows the last
  // line. Empty fields mean the first call or a line holding only a comment.
  auto finishLine = [&] {
    if (fields.empty()) return true;
    if (fields.size() != 2) {
      result.error = path + ": line " + std::to_string(fieldsLine) + ": expected 'IMAGE CAMERA.P', found " +
                     std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields");
      return false;
    }
    // Checked before the append, so a list of exactly kSequenceViewLimit views passes.
    if (static_cast<int>(result.value.size()) == kSequenceViewLimit) {
      result.error = path + ": more than " + std::to_string(kSequenceViewLimit) + " views";
      return false;
    }
    result.value.push_back({Resolve(folder, fields[0]), Resolve(folder, fields[1])});
    fields.clear();
    return true;
  };
  Token token;
  while (stream.Next(token)) {
    if (token.line != fieldsLine) {
      if (!finishLine()) break;
      fieldsLine = token.line;
    }
    if (token.line == commentLine) continue;
    std::string_view text = token.text;
    // Text before the '#' still counts: "b.P#note" gives the field "b.P", while a token starting
    // with '#' gives none.
    if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
      text = text.substr(0, hash);
      commentLine = token.line;
    } else if (stream.TokenTooLong()) {
      result.error = path + ": line " + std::to_string(token.line) + ": a path of more than " +
                     std::to_string(TextStream::kLongestToken) + " characters";
      break;
    }
    if (!text.empty()) fields.emplace_back(text);
  }
  // A line or the count of views may have refused the list already.
  if (result.Ok() && !stream.Error().empty()) {
    result.error = stream.Error();
  } else if (result.Ok() && stream.LimitReached()) {
    // Tested before the last line is finished, as a path cut off at the limit could pass for a
    // complete one.
    result.error = path + ": goes on past " + ByteText(kSequenceListByteLimit) + "; no sequence list is that long";
  } else if (result.Ok() && finishLine() && digest) {
    *digest = stream.FinishDigest();
  }
  if (!result.Ok()) result.value.clear();
  return result;
}

}  // namespace tessaly
