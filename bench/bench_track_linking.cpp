// Linking the matches of a sequence's triplets into tracks: time against the number of matches, to
// show that it grows linearly. Synthetic chains: scene points seen in runs of consecutive views, each
// run giving one match per triplet it spans, the transferred point one pixel off the detected one.

#include <random>

#include <benchmark/benchmark.h>

#include "sequence/TrackLinking.h"

namespace tessaly {
namespace {

std::vector<std::vector<Match>> MakeSequence(int views, int pointsPerView, std::uint32_t seed) {
  const TripletLayout layout{views, false};
  std::vector<std::vector<Match>> triplets(static_cast<size_t>(layout.TripletCount()));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> position(0, 3999), length(3, 10), offset(-1, 1);
  for (int start = 0; start < layout.TripletCount(); ++start) {
    for (int p = 0; p < pointsPerView / 3; ++p) {
      // One scene point from view `start` on, drifting a few pixels per view.
      const int views_ = std::min(length(random), views - start);
      const int x = position(random), y = position(random);
      for (int t = start; t + 2 < start + views_; ++t) {
        const int k = t - start;
        triplets[static_cast<size_t>(t)].push_back(Match(x + 3 * k, y + k, x + 3 * (k + 1), y + k + 1,
                                                         x + 3 * (k + 2) + offset(random), y + k + 2));
      }
    }
  }
  return triplets;
}

void BM_LinkTriplets(benchmark::State& state) {
  const int views = 36;
  const auto triplets = MakeSequence(views, static_cast<int>(state.range(0)), 7);
  size_t matches = 0;
  for (const auto& list : triplets) matches += list.size();
  for (auto _ : state) {
    const LinkedTracks linked = LinkTriplets(TripletLayout{views, false}, triplets, 2.0);
    benchmark::DoNotOptimize(linked.tracks.data());
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * matches));
}
BENCHMARK(BM_LinkTriplets)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaly

BENCHMARK_MAIN();
