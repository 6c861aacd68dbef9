/*
 * Turns tracks into two text layouts and back: triples that name only the views a track has, and a
 * table with an 'x y' pair for every view. The readers load the whole file, check each line as it
 * is parsed and put its number in the error. Writing the table and counting the views of a set of
 * tracks both rely on a track's views being in ascending order.
 */
#include "files/TrackFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/AtomicFile.h"
#include "files/NumberLines.h"
#include "files/TextScanner.h"

namespace tessaly {

namespace {

// Room for any finite double in fixed notation (309 digits before the point), so that no value is cut.
constexpr size_t kNumberRoom = 400;

void AppendCoordinate(std::string& text, double value) {
  char buffer[kNumberRoom];
  if (value == std::floor(value) && std::abs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
  }
  text += buffer;
}

}  // namespace

std::string FormatTracksText(const std::vector<ObservedTrack>& tracks) {
  std::string text;
  for (const ObservedTrack& track : tracks) {
    for (size_t i = 0; i < track.size(); ++i) {
      if (i) text += ' ';
      text += std::to_string(track[i].view);
      text += ' ';
      AppendCoordinate(text, track[i].x);
      text += ' ';
      AppendCoordinate(text, track[i].y);
    }
    text += '\n';
  }
  return text;
}

bool WriteTracksText(const std::string& path, const std::vector<ObservedTrack>& tracks, std::string* error) {
  return WriteFileAtomically(path, FormatTracksText(tracks), error);
}

FileResult<std::vector<ObservedTrack>> ReadTracksText(const std::string& path) {
  FileResult<std::vector<ObservedTrack>> result;
  std::string content;
  if (!ReadWholeFile(path, content, result.error)) return result;
  ForEachNumberLine(path, content, result.error, [&](int line, const std::vector<double>& numbers) {
    const std::string where = path + ": line " + std::to_string(line) + ": ";
    if (numbers.size() % 3 != 0) {
      result.error = where + "expected 'view x y' triples";
      return false;
    }
    ObservedTrack track;
    for (size_t i = 0; i < numbers.size(); i += 3) {
      const double view = numbers[i];
      // Not-a-number fails the floor comparison and infinity the upper bound. That bound also
      // keeps the cast to int, and the "highest view + 1" of TableOfTracks, in range. A repeated
      // view is refused as well: "0 5 6 0 7 8" fails at its second triple.
      if (view != std::floor(view) || view < 0 || view > 1e9 || (!track.empty() && view <= track.back().view)) {
        result.error = where + "views must be whole numbers from 0, in ascending order";
        return false;
      }
      track.push_back({static_cast<int>(view), numbers[i + 1], numbers[i + 2]});
    }
    result.value.push_back(std::move(track));
    return true;
  });
  return result;
}

namespace {

// Appends the line of one track to text.
void AppendTrackCsv(std::string& text, const ObservedTrack& track, int viewCount) {
  // Two numbers of at most 313 characters each (sign, 309 digits, point, two decimals) and a blank
  // fit.
  char buffer[2 * kNumberRoom];
  size_t next = 0;
  for (int view = 0; view < viewCount; ++view) {
    if (view) text += ' ';
    // One pass over the views with a cursor into the track: views 1 and 3 of 4 give a filler pair,
    // a point, a filler pair, a point. An observation out of ascending order would hold the cursor
    // back for the rest of the line, and those at viewCount or beyond are not written.
    if (next < track.size() && track[next].view == view) {
      const int length = std::snprintf(buffer, sizeof buffer, "%.2f %.2f", track[next].x, track[next].y);
      // snprintf returns the length it wanted to write, or a negative number on failure, so it is
      // clamped to what the buffer can hold.
      text.append(buffer, std::min(static_cast<size_t>(std::max(length, 0)), sizeof buffer - 1));
      ++next;
    } else {
      text += "-1.00 -1.00";
    }
  }
  text += '\n';
}

}  // namespace

std::string FormatTracksCsv(const std::vector<ObservedTrack>& tracks, int viewCount) {
  std::string text;
  for (const ObservedTrack& track : tracks) AppendTrackCsv(text, track, viewCount);
  return text;
}

bool WriteTracksCsv(const std::string& path, const std::vector<ObservedTrack>& tracks, int viewCount,
                    std::string* error) {
  // The table holds every view for every track: for a long sequence it is far larger than the tracks,
  // so it goes to the file a megabyte at a time.
  constexpr size_t kPieceBytes = size_t(1) << 20;
  std::string piece;
  size_t next = 0;
  // Each call hands over the next piece, which may pass the megabyte by part of one line. Every
  // track adds at least its line end, so a piece is empty only when no tracks are left. The view
  // points into piece and lasts until the next call clears it.
  return WriteFileAtomically(
      path,
      [&]() -> std::string_view {
        piece.clear();
        while (next < tracks.size() && piece.size() < kPieceBytes) AppendTrackCsv(piece, tracks[next++], viewCount);
        return piece;
      },
      error);
}

FileResult<TrackTable> ReadTracksCsv(const std::string& path) {
  FileResult<TrackTable> result;
  std::string content;
  if (!ReadWholeFile(path, content, result.error)) return result;
  TrackTable& table = result.value;
  ObservedTrack track;
  ForEachNumberLine(path, content, result.error, [&](int line, const std::vector<double>& numbers) {
    // Zero means that no line has set the width yet; the first one does, and later lines are held
    // to it.
    if (table.viewCount == 0) {
      if (numbers.size() % 2 != 0) {
        result.error = path + ": line " + std::to_string(line) + ": expected an 'x y' pair for every view";
        return false;
      }
      table.viewCount = static_cast<int>(numbers.size() / 2);
    }
    if (numbers.size() != static_cast<size_t>(table.viewCount) * 2) {
      result.error = path + ": line " + std::to_string(line) + ": " + std::to_string(numbers.size()) +
                     " numbers where the first line has " + std::to_string(table.viewCount * 2);
      return false;
    }
    track.clear();
    for (int view = 0; view < table.viewCount; ++view) {
      const double x = numbers[static_cast<size_t>(2 * view)], y = numbers[static_cast<size_t>(2 * view) + 1];
      // Only a pair with both numbers negative marks an unseen view; "-0.50 12.00" is kept as a
      // point just outside the image.
      if (x < 0 && y < 0) continue;
      track.push_back({view, x, y});
    }
    table.tracks.emplace_back(track.begin(), track.end());  // kept at its own size
    return true;
  });
  return result;
}

TrackTable TableOfTracks(std::vector<ObservedTrack> tracks) {
  TrackTable table;
  for (const ObservedTrack& track : tracks) {
    // The last observation has the highest view, so a track ending at view 7 asks for 8 views.
    // Empty tracks have no last observation and ask for none.
    if (!track.empty()) table.viewCount = std::max(table.viewCount, track.back().view + 1);
  }
  table.tracks = std::move(tracks);
  return table;
}

}  // namespace tessaly
