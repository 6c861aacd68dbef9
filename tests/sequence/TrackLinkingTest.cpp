#include "sequence/TrackLinking.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "sequence/reference/LinkTripletsReference.h"

namespace tessaly {
namespace {

struct P {
  int x, y;
};

Match M(P a, P b, P c) { return Match(a.x, a.y, b.x, b.y, c.x, c.y); }
P Shift(P p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

std::vector<ObservedTrack> Observed(const LinkedTracks& linked) {
  std::vector<ObservedTrack> tracks;
  for (const Track& track : linked.tracks) tracks.push_back(Observe(linked, track));
  return tracks;
}

ObservedTrack Expect(std::initializer_list<std::array<int, 3>> elements) {
  ObservedTrack track;
  for (const auto& e : elements) track.push_back({e[0], static_cast<double>(e[1]), static_cast<double>(e[2])});
  return track;
}

void ExpectTracks(const std::vector<ObservedTrack>& actual, const std::vector<ObservedTrack>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t t = 0; t < actual.size(); ++t) {
    ASSERT_EQ(actual[t].size(), expected[t].size()) << "track " << t;
    for (size_t i = 0; i < actual[t].size(); ++i) {
      EXPECT_EQ(actual[t][i].view, expected[t][i].view) << "track " << t << " element " << i;
      EXPECT_EQ(actual[t][i].x, expected[t][i].x) << "track " << t << " element " << i;
      EXPECT_EQ(actual[t][i].y, expected[t][i].y) << "track " << t << " element " << i;
    }
  }
}

// Seven views, five triplets: a track through five views, a gap, a transfer just out of tolerance, and a
// conflict.
TEST(TrackLinking, HandMadeChainWithGapAndConflict) {
  const P A[] = {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}};
  const P B[] = {{10, 50}, {20, 50}, {30, 50}, {40, 50}, {50, 50}};
  const P C3{40, 90}, C4{50, 90}, C5{60, 90}, C6{70, 90};
  const P D3{40, 130}, D3b{44, 133}, D4{50, 130}, D5{60, 130}, D6{70, 130};
  std::vector<std::vector<Match>> triplets(5);
  // A: image 3 transferred 1 px and exactly 2 px off the point detected next; the last stays transferred.
  triplets[0] = {M(A[0], A[1], Shift(A[2], 1, 0)), M(B[0], B[1], B[2])};
  triplets[1] = {M(A[1], A[2], Shift(A[3], 0, -2))};
  triplets[2] = {M(A[2], A[3], Shift(A[4], 1, 1)), M(B[2], B[3], B[4])};  // B misses triplet 1: a gap
  // C: 2.24 px is out of tolerance. D: two view-3 points join the same match of triplet 4.
  triplets[3] = {M(C3, C4, Shift(C5, 2, 1)), M(D3, D4, D5), M(D3b, D4, Shift(D5, 1, 0))};
  triplets[4] = {M(C4, C5, C6), M(D4, D5, D6)};

  const LinkedTracks linked = LinkTriplets(TripletLayout{7, false}, triplets, 2.0);
  ExpectTracks(Observed(linked), {
                                     Expect({{0, 10, 10}, {1, 20, 10}, {2, 30, 10}, {3, 40, 10}, {4, 51, 11}}),
                                     Expect({{0, 10, 50}, {1, 20, 50}, {2, 30, 50}}),
                                     Expect({{2, 30, 50}, {3, 40, 50}, {4, 50, 50}}),
                                     Expect({{3, 40, 90}, {4, 50, 90}, {5, 62, 91}}),
                                     Expect({{4, 50, 90}, {5, 60, 90}, {6, 70, 90}}),
                                 });
  // The long track's matches along the sequence, one per triplet.
  ASSERT_EQ(linked.tracks[0].matches.size(), 3u);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(linked.tracks[0].matches[static_cast<size_t>(t)].triplet, t);
    EXPECT_EQ(linked.tracks[0].matches[static_cast<size_t>(t)].match, 0);
  }
  EXPECT_EQ(linked.matches, 10);
  EXPECT_EQ(linked.links, 4);  // A twice, D twice
  EXPECT_EQ(linked.conflictingGroups, 1);
  EXPECT_EQ(linked.conflictingMatches, 3);
}

// Four views closed on themselves: the wrapped triplets join a track round the whole turntable, unless
// it comes back to its first view at another point.
TEST(TrackLinking, ClosedSequence) {
  const P E[] = {{100, 100}, {110, 100}, {120, 100}, {130, 100}};
  const TripletLayout layout{4, true};
  std::vector<std::vector<Match>> round = {{M(E[0], E[1], E[2])},
                                           {M(E[1], E[2], E[3])},
                                           {M(E[2], E[3], E[0])},
                                           {M(E[3], E[0], E[1])}};
  LinkedTracks linked = LinkTriplets(layout, round, 2.0);
  ExpectTracks(Observed(linked), {Expect({{0, 100, 100}, {1, 110, 100}, {2, 120, 100}, {3, 130, 100}})});
  EXPECT_EQ(linked.links, 4);
  EXPECT_EQ(linked.conflictingGroups, 0);

  round[3] = {M(E[3], Shift(E[0], 1, 0), E[1])};  // view 0 detected at two pixels
  linked = LinkTriplets(layout, round, 2.0);
  EXPECT_TRUE(linked.tracks.empty());
  EXPECT_EQ(linked.conflictingGroups, 1);
  EXPECT_EQ(linked.conflictingMatches, 4);
}

// Each refined match follows the sub-pixel peak of its own image-1 feature, a little off the scene
// point of the match before (here by e[t] in triplet t). The refined track is the scene point of its
// middle match in every view, that match's offset carried forward and back: also where the track wraps
// round a closed sequence, and where it goes all the way round.
TEST(TrackLinking, RefinedTrackFollowsTheSceneOfItsMiddleMatch) {
  auto truth = [](int view) { return P{100 + 10 * view, 50 + 3 * view}; };
  auto offset = [](int t) { return std::array<double, 2>{0.3 - 0.11 * t, -0.2 + 0.07 * t}; };
  struct Case {
    const char* what;
    TripletLayout layout;
    std::vector<int> triplets;  // those holding the track's match, along the sequence
  };
  const Case cases[] = {{"open, six views", {6, false}, {0, 1, 2, 3}},
                        {"open, from the second triplet", {6, false}, {1, 2, 3}},
                        {"closed, wrapping round", {5, true}, {3, 4, 0}},
                        {"closed, all the way round", {4, true}, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<Match>> triplets(static_cast<size_t>(c.layout.TripletCount()));
    std::vector<std::vector<SubpixelMatch>> refined(triplets.size());
    for (const int t : c.triplets) {
      const std::array<int, 3> views = c.layout.Views(t);
      triplets[static_cast<size_t>(t)] = {M(truth(views[0]), truth(views[1]), truth(views[2]))};
      const std::array<double, 2> e = offset(t);
      SubpixelMatch r;
      for (int k = 0; k < 3; ++k) {
        r.x[k] = truth(views[static_cast<size_t>(k)]).x + e[0];
        r.y[k] = truth(views[static_cast<size_t>(k)]).y + e[1];
      }
      refined[static_cast<size_t>(t)] = {r};
    }
    const LinkedTracks linked = LinkTriplets(c.layout, triplets, 2.0);
    ASSERT_EQ(linked.tracks.size(), 1u);
    const Track& track = linked.tracks[0];
    ASSERT_EQ(track.matches.size(), c.triplets.size());
    for (size_t k = 0; k < c.triplets.size(); ++k) EXPECT_EQ(track.matches[k].triplet, c.triplets[k]);
    const std::array<double, 2> e = offset(c.triplets[(c.triplets.size() - 1) / 2]);
    const ObservedTrack observed = ObserveRefined(linked, track, refined);
    ASSERT_EQ(observed.size(), track.elements.size());
    for (const Observation& o : observed) {
      EXPECT_NEAR(o.x, truth(o.view).x + e[0], 1e-12) << "view " << o.view;
      EXPECT_NEAR(o.y, truth(o.view).y + e[1], 1e-12) << "view " << o.view;
    }
  }
}

// A match file with its records repeated (concatenated, edited by hand) links as the file without the
// repeats: a repeated match that joins nothing makes no second track, one that joins counts one link.
TEST(TrackLinking, ARepeatedRecordLinksOnce) {
  const P A0{10, 10}, A1{20, 10}, A2{30, 10}, A3{40, 10};
  const P B0{10, 50}, B1{20, 50}, B2{30, 50};
  const std::vector<std::vector<Match>> once = {{M(A0, A1, A2), M(B0, B1, B2)}, {M(A1, A2, A3)}};
  const std::vector<std::vector<Match>> repeated = {{M(A0, A1, A2), M(B0, B1, B2), M(A0, A1, A2), M(B0, B1, B2)},
                                                    {M(A1, A2, A3), M(A1, A2, A3)}};
  const LinkedTracks expected = LinkTriplets(TripletLayout{4, false}, once, 2.0);
  const LinkedTracks linked = LinkTriplets(TripletLayout{4, false}, repeated, 2.0);
  ASSERT_EQ(expected.tracks.size(), 2u);
  ExpectTracks(Observed(linked), Observed(expected));
  EXPECT_EQ(linked.links, 1);
  EXPECT_EQ(linked.conflictingGroups, 0);
}

TEST(TrackLinking, RefusesAWrongNumberOfTriplets) {
  EXPECT_THROW(LinkTriplets(TripletLayout{5, false}, std::vector<std::vector<Match>>(2), 2.0), std::invalid_argument);
  EXPECT_EQ(TripletLayout({3, true}).TripletCount(), 0);
  EXPECT_EQ(TripletLayout({2, false}).TripletCount(), 0);
  EXPECT_EQ(LinkTriplets(TripletLayout{3, false}, {{}}, 2.0).tracks.size(), 0u);
}

// On random matches over a few pixels, so that shared points, near transfers, branches and conflicts
// are common, the linking gives what the plain pairwise comparison gives.
TEST(TrackLinking, SameAsThePlainComparisonOnRandomMatches) {
  std::mt19937 random(13);
  int links = 0, conflicts = 0, longTracks = 0;
  for (int round = 0; round < 300; ++round) {
    const bool closed = round % 3 == 0;
    const int views = 4 + static_cast<int>(random() % 4);
    const TripletLayout layout{views, closed};
    const int span = 2 + static_cast<int>(random() % 5);
    auto coordinate = [&] { return static_cast<int>(random() % static_cast<unsigned>(span)); };
    std::vector<std::vector<Match>> triplets(static_cast<size_t>(layout.TripletCount()));
    for (auto& matches : triplets) {
      const int count = static_cast<int>(random() % 12);
      for (int m = 0; m < count; ++m) {
        matches.push_back(Match(coordinate(), coordinate(), coordinate(), coordinate(), coordinate(), coordinate()));
      }
    }
    const double tolerance = (random() % 4) * 0.75;
    const LinkedTracks linked = LinkTriplets(layout, triplets, tolerance);
    const reference::LinkOutcome expected = reference::LinkTriplets(layout, triplets, tolerance);
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectTracks(Observed(linked), expected.tracks);
    EXPECT_EQ(linked.links, expected.links);
    EXPECT_EQ(linked.conflictingGroups, expected.conflictingGroups);
    EXPECT_EQ(linked.conflictingMatches, expected.conflictingMatches);
    if (HasFailure()) return;
    links += linked.links;
    conflicts += linked.conflictingGroups;
    for (const Track& track : linked.tracks) longTracks += track.elements.size() > 3;
  }
  // The cases cover joins, long tracks and conflicts.
  EXPECT_GT(links, 300);
  EXPECT_GT(conflicts, 100);
  EXPECT_GT(longTracks, 100);
}

}  // namespace
}  // namespace tessaly
