// read_tracks and score_tracks: the track files 'tessaly-cli eval-tracks' reads (tracks.csv,
// tracks.txt, the VGG data sets' NAME.nview-corners) as arrays, and its figures for any tracks.

#include <optional>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "ParameterChecks.h"
#include "evaluation/TrackEvaluation.h"
#include "files/TrackTableFile.h"

namespace tessaly::python {

namespace {

// A list of (K, 3) track arrays as a table; its views one more than the highest view of any track.
TrackTable TableFromList(const py::list& tracks, const std::string& name) {
  std::vector<ObservedTrack> read;
  // The index goes into the name handed to the conversion, as in "reference[3]", so that the
  // element can be told apart from the others in its list.
  for (size_t t = 0; t < tracks.size(); ++t) read.push_back(TrackFromArray(tracks[t], name + "[" + std::to_string(t) + "]"));
  return TableOfTracks(std::move(read));
}

}  // namespace

// Registers read_tracks and score_tracks, which share one form of track: a (K, 3) array of view,
// x, y rows. The output of the first can therefore be passed straight to the second. Both keep
// Python objects at the edges and release the interpreter lock around the C++ call in the middle.
void BindTrackFiles(py::module_& m) {
  m.def(
      "read_tracks",
      [](const std::filesystem::path& path) {
        // Declared outside the block because it is filled without the lock and read after the lock
        // is held again, when the arrays are made from it.
        FileResult<TrackTable> table;
        {
          py::gil_scoped_release release;
          table = ReadTrackTable(path.string());
        }
        // Checked before value is used; a file that could not be read becomes an exception and not
        // an empty list of tracks.
        if (!table.Ok()) throw InputError(table.error);
        py::list tracks;
        for (const ObservedTrack& track : table.value.tracks) tracks.append(ArrayFromTrack(track));
        py::dict result;
        result["tracks"] = tracks;
        result["views"] = table.value.viewCount;
        return result;
      },
      py::arg("path"),
      "The tracks of a track file as 'tessaly-cli eval-tracks' reads it: tracks.csv's table (an 'x y'\n"
      "pair for every view, -1 -1 where unseen), a tracks.txt ('view x y' triples), or the VGG data sets'\n"
      "NAME.nview-corners (corner indices per view, '*' where unseen) with its NAME.000.corners, ...\n"
      "beside it. Returns a dict: 'tracks' (a (K, 3) float64 array of view, x, y rows per track, views\n"
      "from 0; a track no view sees has none) and 'views' (the table's columns; for tracks.txt one more\n"
      "than its highest view).");

  m.def(
      "score_tracks",
      [](const py::list& tracks, const py::list& cameras, const std::optional<py::list>& reference,
         std::optional<int> views, double tolerance) {
        CheckNumbers({{"tolerance", tolerance}});
        // The negated form refuses NaN as well as negative values. The check runs even without a
        // reference, although only the comparison with a reference uses the tolerance in the
        // result.
        if (!(tolerance >= 0)) throw py::value_error("tolerance must be 0 or more");
        // A track needs two views to be kept, so a restriction to fewer could leave nothing to
        // score.
        if (views && *views < 2) throw py::value_error("views must be 2 or more");
        const TrackTable table = TableFromList(tracks, "tracks");
        std::optional<TrackTable> referenceTable;
        if (reference) referenceTable = TableFromList(*reference, "reference");
        std::vector<ProjectionMatrix> matrices;
        for (size_t v = 0; v < cameras.size(); ++v) {
          matrices.push_back(CameraFromArray(cameras[v], "cameras[" + std::to_string(v) + "]"));
        }
        // Without views the table decides: tracks that reach view 6 make 7 views. With only 5
        // cameras that call is refused below, while views=5 passes and scores the first five.
        const int viewCount = views ? *views : table.viewCount;
        // Only too few cameras are an error; a longer list is accepted, so one set of cameras can
        // serve several values of views.
        if (viewCount > static_cast<int>(matrices.size())) {
          throw py::value_error(std::to_string(matrices.size()) + " cameras for " + std::to_string(viewCount) +
                                " views" + (views ? "" : "; views=N scores only the first N views"));
        }
        TrackTableScores s;
        {
          py::gil_scoped_release release;
          // The pointer refers into referenceTable, which lives until the lambda returns; null
          // says that there is no reference to compare with.
          s = ScoreTrackTable(table, matrices, viewCount, referenceTable ? &*referenceTable : nullptr, tolerance);
        }
        py::dict byLength;
        // The length is wrapped in py::int_ because a dict is indexed with a Python object here,
        // not with a plain C++ int. Callers therefore look lengths up by number, not by string.
        for (const auto& [length, count] : s.scores.byLength) byLength[py::int_(length)] = count;
        py::dict rms;
        rms["median"] = OptionalFloat(s.scores.rmsMedian);
        rms["p95"] = OptionalFloat(s.scores.rms95);
        rms["max"] = OptionalFloat(s.scores.rmsMax);
        py::dict result;
        result["views"] = s.views;
        result["tracks_in_file"] = s.tracksInFile;
        result["tracks"] = s.scores.tracks;
        result["by_length"] = byLength;
        result["at_least_5_views"] = TracksWithAtLeast(s.scores, 5);
        result["triangulated"] = s.scores.triangulated;
        result["rms_px"] = rms;
        // The key 'reference' exists only when the scoring gave a recall, so callers have to test
        // for it. Its tracks_in_file is the reference's own count, apart from the one of the
        // scored tracks above.
        if (s.recall) {
          py::dict found;
          found["tracks_in_file"] = s.referenceInFile;
          found["tracks"] = s.recall->reference;
          found["found"] = s.recall->found;
          found["tolerance_px"] = tolerance;
          result["reference"] = found;
        }
        return result;
      },
      py::arg("tracks"), py::arg("cameras"), py::arg("reference") = py::none(), py::arg("views") = py::none(),
      py::arg("tolerance") = 2.0,
      "The figures of 'tessaly-cli eval-tracks --json' for tracks given as (K, 3) arrays of view, x, y\n"
      "rows (as tracks() and read_tracks() give them), with cameras holding the 3 x 4 camera of every\n"
      "view from 0: the tracks restricted to the first `views` views (by default one more than their\n"
      "highest view) that keep two or more, their lengths, and the RMS reprojection error of each one's\n"
      "point triangulated from all its views. With reference (tracks in the same form), how many of its\n"
      "tracks are found again: a track with points within `tolerance` pixels of the reference's in two\n"
      "or more views that both see. Returns a dict with the keys of the command's JSON: 'views',\n"
      "'tracks_in_file', 'tracks', 'by_length' (views per track -> tracks), 'at_least_5_views',\n"
      "'triangulated', 'rms_px' ('median', 'p95', 'max'; None without a triangulated track) and, with a\n"
      "reference, 'reference' ('tracks_in_file', 'tracks', 'found', 'tolerance_px').");
}

}  // namespace tessaly::python
