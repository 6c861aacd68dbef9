// tracks: 'tessaly-cli tracks --link' on match arrays — the matches of consecutive triplets joined into
// tracks, each triangulated from all its views, with the linking counts of its report.json.

#include <array>
#include <limits>
#include <optional>

#include <pybind11/stl.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "ParameterChecks.h"
#include "sequence/TrackLinking.h"
#include "sequence/Triangulation.h"

namespace tessaly::python {

// Registers tracks(). The call first turns each Python argument into C++ data and refuses wrong
// shapes and counts with an exception, then links and triangulates with the interpreter lock
// released, and takes the lock again to build the dict. The conversion has to be complete before
// the lock goes, since the work in between may not touch a Python object.
void BindTracks(py::module_& m) {
  m.def(
      "tracks",
      [](const py::list& tripletMatches, const py::list& cameras, bool closed, float linkTolerance,
         std::optional<float> maxTrackError, const std::optional<py::list>& matchesSubpixel) {
        CheckNumbers({{"link_tolerance", linkTolerance}});
        if (maxTrackError) CheckNumbers({{"max_track_error", *maxTrackError}});
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused along with the negative values. A tolerance of 0 is accepted.
        if (!(linkTolerance >= 0)) throw py::value_error("link_tolerance must be 0 or more");
        if (maxTrackError && !(*maxTrackError >= 0)) throw py::value_error("max_track_error must be 0 or more");
        const TripletLayout layout{static_cast<int>(cameras.size()), closed};
        // A layout without triplets is refused here, so the code below has at least one. Five
        // cameras make 3 triplets, or 5 when closed, since the two that wrap around are added.
        if (layout.TripletCount() == 0) {
          throw py::value_error(std::to_string(cameras.size()) + " cameras; a sequence needs at least " +
                                (closed ? "4 when closed" : "3"));
        }
        // The position in the list is what ties an array to its views: entry t belongs to views t,
        // t+1 and t+2. A missing or surplus array would leave that assignment undefined, so the
        // counts have to agree exactly.
        if (static_cast<int>(tripletMatches.size()) != layout.TripletCount()) {
          throw py::value_error(std::to_string(cameras.size()) + " views" + (closed ? " (closed)" : "") + " make " +
                                std::to_string(layout.TripletCount()) + " triplets, not " +
                                std::to_string(tripletMatches.size()) + " match arrays");
        }
        std::vector<ProjectionMatrix> matrices;
        for (size_t v = 0; v < cameras.size(); ++v) {
          matrices.push_back(CameraFromArray(cameras[v], "cameras[" + std::to_string(v) + "]"));
        }
        std::vector<std::vector<Match>> matches;
        for (size_t t = 0; t < tripletMatches.size(); ++t) {
          const std::string name = "triplet_matches[" + std::to_string(t) + "]";
          // Tested before the conversion, so that an array with a floating-point dtype gets a
          // message pointing to matches_subpixel. The test covers numpy arrays only; anything
          // else, such as a nested list, goes on to MatchesFromArray.
          if (py::isinstance<py::array>(tripletMatches[t]) &&
              py::reinterpret_borrow<py::array>(tripletMatches[t]).dtype().kind() == 'f') {
            throw py::type_error(name + " must hold the whole-pixel matches (integers); refined ones go beside them "
                                        "as matches_subpixel");
          }
          matches.push_back(MatchesFromArray(tripletMatches[t], name));
        }
        // Linking stays on the whole pixels; the tracks then carry the refined positions.
        std::vector<std::vector<SubpixelMatch>> refined;
        if (matchesSubpixel) {
          if (matchesSubpixel->size() != tripletMatches.size()) {
            throw py::value_error("matches_subpixel holds " + std::to_string(matchesSubpixel->size()) +
                                  " arrays for " + std::to_string(tripletMatches.size()) + " triplets");
          }
          for (size_t t = 0; t < matches.size(); ++t) {
            const std::string name = "matches_subpixel[" + std::to_string(t) + "]";
            refined.push_back(SubpixelFromArray((*matchesSubpixel)[t], name));
            // Row n of a refined array stands for match n of the same triplet, which is how a
            // linked match finds its refined position. Equal lengths are required because the rows
            // carry no other key.
            if (refined.back().size() != matches[t].size()) {
              throw py::value_error(name + " has " + std::to_string(refined.back().size()) + " rows for the " +
                                    std::to_string(matches[t].size()) + " matches of triplet_matches[" +
                                    std::to_string(t) + "]");
            }
          }
        }

        LinkedTracks linked;
        std::vector<ObservedTrack> tracks;
        std::vector<std::optional<double>> rms;
        std::vector<std::array<double, 3>> points;  // NaN where a track has no finite point
        int withoutPoint = 0, aboveMaxError = 0;
        {
          // From here to the end of the block only C++ data is used. Of matchesSubpixel, itself a
          // Python list, only its presence is tested; its contents were copied into refined above.
          py::gil_scoped_release release;
          linked = LinkTriplets(layout, matches, linkTolerance);
          for (const Track& track : linked.tracks) {
            ObservedTrack observed = matchesSubpixel ? ObserveRefined(linked, track, refined) : Observe(linked, track);
            const std::optional<TriangulatedPoint> point = TriangulateTrack(observed, matrices);
            // Counted before the error test, so with a limit a track without a point goes into
            // both counts. With 10 linked tracks, 2 without a point and 3 above the limit,
            // without_point is 2, above_max_error is 5 and 5 tracks are returned; with no limit
            // all 10 are.
            if (!point) ++withoutPoint;
            // An error equal to the limit is kept. A missing point counts as too large, because
            // there is no error to compare.
            if (maxTrackError && (!point || point->rms > *maxTrackError)) {
              ++aboveMaxError;
              continue;
            }
            // rms, points and tracks grow together, after the only continue, so that index n means
            // the same track in all three. A push moved above the test would shift the lists
            // against each other.
            rms.push_back(point ? std::optional<double>(point->rms) : std::nullopt);
            const double nan = std::numeric_limits<double>::quiet_NaN();
            // A point at infinity keeps its rms entry but gets a NaN row; a track without a point
            // has None and a NaN row.
            points.push_back(point && point->finite ? std::array<double, 3>{point->X[0], point->X[1], point->X[2]}
                                                    : std::array<double, 3>{nan, nan, nan});
            tracks.push_back(std::move(observed));
          }
        }
        py::list trackArrays;
        for (const ObservedTrack& track : tracks) trackArrays.append(ArrayFromTrack(track));
        py::dict result;
        result["tracks"] = trackArrays;
        result["rms"] = py::cast(rms);
        py::array_t<double> pointArray({static_cast<py::ssize_t>(points.size()), py::ssize_t{3}});
        // The unchecked view does no bounds test on access, so the loops must stay within the
        // shape given above: points.size() rows of 3. With no track kept the shape is (0, 3) and
        // nothing is written.
        auto out = pointArray.mutable_unchecked<2>();
        for (size_t n = 0; n < points.size(); ++n) {
          for (int k = 0; k < 3; ++k) out(static_cast<py::ssize_t>(n), k) = points[n][static_cast<size_t>(k)];
        }
        result["points"] = pointArray;
        result["matches"] = linked.matches;
        result["links"] = linked.links;
        result["conflicting_groups"] = linked.conflictingGroups;
        result["conflicting_matches"] = linked.conflictingMatches;
        // Counts the tracks before max_track_error dropped some, so it equals the length of
        // 'tracks' plus above_max_error.
        result["linked_tracks"] = static_cast<int>(linked.tracks.size());
        result["without_point"] = withoutPoint;
        result["above_max_error"] = aboveMaxError;
        return result;
      },
      py::arg("triplet_matches"), py::arg("cameras"), py::arg("closed") = false, py::arg("link_tolerance") = 2.0f,
      py::arg("max_track_error") = py::none(), py::arg("matches_subpixel") = py::none(),
      "Tracks through a sequence from the (M, 6) match arrays of its consecutive triplets (views t, t+1,\n"
      "t+2; with closed=True also the two that wrap around), as 'tessaly-cli tracks --link' makes them\n"
      "from finished runs: cameras holds the 3 x 4 camera of every view. Two matches join when their view\n"
      "t+1 points are the same pixel and their view t+2 points lie within link_tolerance pixels; a group\n"
      "that would give a view two different points is dropped. Each track is triangulated from all its\n"
      "views; with max_track_error, tracks above it (or without a point) are dropped. matches_subpixel,\n"
      "the refined (M, 6) records of each triplet (run(..., subpixel=True)'s 'matches_subpixel', row for\n"
      "row), gives the tracks their refined positions, as 'tracks --link --subpixel'; the linking stays on\n"
      "the whole pixels. Returns a dict:\n"
      "'tracks' (a (K, 3) float64 array of view, x, y rows per track: its tracks.txt), 'rms' (the RMS\n"
      "reprojection error of each, None without a point), 'points' (a (K, 3) float64 array of the\n"
      "triangulated points, as points.ply holds them; NaN for a track without a point or with one at\n"
      "infinity), and the counts 'matches', 'links',\n"
      "'conflicting_groups', 'conflicting_matches', 'linked_tracks', 'without_point', 'above_max_error'.");
}

}  // namespace tessaly::python
