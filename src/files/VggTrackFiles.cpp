/*
 * Reads tracks stored as rows of corner indices and looks each index up in the corner file of its
 * view. The first row that is not blank fixes the number of views and sizes the per-view caches.
 * Corner files are loaded on first use and kept for the rows that follow, so each is read at most
 * once.
 */
#include "files/VggTrackFiles.h"

#include <array>
#include <cstdio>
#include <vector>

#include "files/NumberLines.h"
#include "files/TextScanner.h"

namespace tessaly {

namespace {

constexpr char kSuffix[] = ".nview-corners";
// Without the terminating zero that sizeof counts.
constexpr size_t kSuffixLength = sizeof kSuffix - 1;

// The corners of one view: NAME.NNN.corners (at least three digits).
bool ReadCorners(const std::string& path, std::vector<std::array<double, 2>>& corners, std::string& error) {
  std::string content;
  if (!ReadWholeFile(path, content, error)) return false;
  return ForEachNumberLine(path, content, error, [&](int line, const std::vector<double>& numbers) {
    if (numbers.size() != 2) {
      error = path + ": line " + std::to_string(line) + ": expected one 'x y' corner";
      return false;
    }
    corners.push_back({numbers[0], numbers[1]});
    return true;
  });
}

}  // namespace

bool IsVggTrackFile(const std::string& path) {
  // The path must be longer than the suffix, so the subtraction cannot wrap and ReadVggTracks can
  // cut the suffix off.
  return path.size() > kSuffixLength && path.compare(path.size() - kSuffixLength, kSuffixLength, kSuffix) == 0;
}

FileResult<TrackTable> ReadVggTracks(const std::string& path) {
  FileResult<TrackTable> result;
  std::string content;
  if (!ReadWholeFile(path, content, result.error)) return result;
  TrackTable& table = result.value;

  // Each line becomes its track as it is read, and each track is kept at its own size: a file of
  // hundreds of thousands of lines is held once, as the tracks, and not again as rows of indices.
  // Each view's corners are read when a track first sees the view.
  const std::string stem = path.substr(0, path.size() - kSuffixLength);
  // Indexed by view, like cornerPaths; both are sized once, so references into them stay valid
  // while a row is handled.
  std::vector<std::vector<std::array<double, 2>>> corners;
  std::vector<std::string> cornerPaths;
  std::vector<int> row;
  ObservedTrack track;
  ForEachLine(content, [&](int line, std::string_view text) {
    row.clear();
    TextScanner scanner(text);
    Token token;
    while (scanner.Next(token)) {
      int index = -1;
      // '*' leaves index at -1, the mark for an unseen view further down. A written "-1" is
      // refused, so the mark can only come from '*'.
      if (token.text != "*" && (ParseInt(token.text, index) != NumberStatus::Ok || index < 0)) {
        result.error = path + ": line " + std::to_string(line) + ": " + Quote(token.text) +
                       " is neither a corner index nor '*'";
        return false;
      }
      row.push_back(index);
    }
    // Blank lines are passed over before the width check, so they neither set the number of views
    // nor fail it.
    if (row.empty()) return true;
    if (table.viewCount == 0) {
      table.viewCount = static_cast<int>(row.size());
      corners.resize(row.size());
      cornerPaths.resize(row.size());
    }
    if (row.size() != static_cast<size_t>(table.viewCount)) {
      result.error = path + ": line " + std::to_string(line) + ": " + std::to_string(row.size()) +
                     " views where the first line has " + std::to_string(table.viewCount);
      return false;
    }
    track.clear();
    for (int view = 0; view < table.viewCount; ++view) {
      const int index = row[static_cast<size_t>(view)];
      if (index < 0) continue;
      std::string& cornerPath = cornerPaths[static_cast<size_t>(view)];
      std::vector<std::array<double, 2>>& known = corners[static_cast<size_t>(view)];
      // An empty path means that the view's corners have not been loaded. A failed load ends the
      // whole read, so a path that is set always goes with loaded corners.
      if (cornerPath.empty()) {
        char number[16];
        // View 7 of "house.nview-corners" gives "house.007.corners"; from view 1000 on the number
        // simply grows longer.
        std::snprintf(number, sizeof number, "%03d", view);
        cornerPath = stem + "." + number + ".corners";
        if (!ReadCorners(cornerPath, known, result.error)) {
          result.error += " (the corners of view " + std::to_string(view) + " of " + path + ")";
          return false;
        }
      }
      // Indices count from 0, so a file of 10 corners allows 0 to 9.
      if (static_cast<size_t>(index) >= known.size()) {
        result.error = path + ": line " + std::to_string(line) + ": corner " + std::to_string(index) + " of view " +
                       std::to_string(view) + ", but " + cornerPath + " holds " + std::to_string(known.size());
        return false;
      }
      track.push_back({view, known[static_cast<size_t>(index)][0], known[static_cast<size_t>(index)][1]});
    }
    table.tracks.emplace_back(track.begin(), track.end());
    return true;
  });
  // Drops the tracks gathered before the failing line, so that an error comes with an empty table.
  if (!result.Ok()) table = TrackTable();
  return result;
}

}  // namespace tessaly
