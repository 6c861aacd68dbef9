// Epipolar-gradient matching with 20,000 feature points per image on a 12-megapixel triplet: the
// shipped matcher against the plain quadratic scan, in one run, with a check that both give the same
// records.

#include <algorithm>
#include <cstdio>
#include <random>

#include <benchmark/benchmark.h>

#include "matching/Matches.h"
#include "matching/reference/EpipolarGradientMatchingReference.h"
#include "support/MatcherBench.h"

namespace tessaly {
namespace {

// Times two matchers on one synthetic triplet, in which images 2 and 3 are image 1 shifted by 12
// columns in opposite directions. GetScene builds the images, derivatives and point lists on its
// first call, and both benchmarks then read that same constant scene. Each takes its geometry from
// the scene's Matches object. The labels passed to TimeRuns are the ones main hands to PrintRatio,
// so they must change together.
constexpr int kWidth = 4000, kHeight = 3000, kPoints = 20000, kShift = 12, kDiameter = 9;
constexpr float kThreshold = 40.0f, kDistance = 1.0f, kMinGradient3 = 50.0f, kScale = 2.0f, kWeight = 90.0f;

struct Scene {
  GrayImage image1, image2, image3;
  FloatImage ix1, iy1, ix2, iy2;
  FeaturePointList list1, list2;
  Matches matches;
};

const Scene& GetScene() {
  static const Scene scene = [] {
    Scene s;
    s.image1 = bench::SmoothTexture(kWidth, kHeight, 3);
    s.image2 = bench::ShiftedImage(s.image1, kShift);
    s.image3 = bench::ShiftedImage(s.image1, -kShift);
    bench::SobelDerivatives(s.image1, s.ix1, s.iy1);
    bench::SobelDerivatives(s.image2, s.ix2, s.iy2);
    std::mt19937 random(4);
    const int margin = 8;
    // Leaves room for the shift: x is at most 4000 - 8 - 1 - 12 = 3979, so its counterpart at x +
    // 12 = 3991 still keeps the margin.
    std::uniform_int_distribution<int> px(margin, kWidth - margin - 1 - kShift), py(margin, kHeight - margin - 1);
    std::uniform_int_distribution<int> pick(0, 4);
    std::vector<FeaturePoint> second;
    for (int k = 0; k < kPoints; ++k) {
      const FeaturePoint p(px(random), py(random));
      s.list1.Append(p);
      // Four in five points get their true counterpart, (100, 50) becoming (112, 50); the others
      // get an unrelated position.
      second.push_back(pick(random) != 0 ? FeaturePoint(p.x + kShift, p.y) : FeaturePoint(px(random) + kShift, py(random)));
    }
    // Without the shuffle, the partner of point k would sit at index k of list 2.
    std::shuffle(second.begin(), second.end(), random);
    for (const FeaturePoint& q : second) s.list2.Append(q);
    bench::SetShiftGeometry(s.matches);
    return s;
  }();
  return scene;
}

void BM_Shipped(benchmark::State& state) {
  const Scene& s = GetScene();
  // The scene is const, so matching works on a copy that carries the geometry.
  Matches matches = s.matches;
  bench::TimeRuns(state, "shipped", [&] {
    matches.MatchByEpipolarGradient(s.image1, s.image2, s.image3, s.ix1, s.iy1, s.ix2, s.iy2, s.list1, s.list2,
                                    kThreshold, kDistance, kMinGradient3, kScale, kDiameter, kWeight);
  });
  state.counters["matches"] = matches.Count();
}

void BM_Reference(benchmark::State& state) {
  const Scene& s = GetScene();
  std::vector<Match> records;
  bench::TimeRuns(state, "reference", [&] {
    records = reference::MatchByEpipolarGradient(s.matches, s.image1, s.image2, s.image3, s.ix1, s.iy1, s.ix2, s.iy2,
                                                 s.list1, s.list2, kThreshold, kDistance, kMinGradient3, kScale,
                                                 kDiameter, kWeight);
  });
  // Run outside the timed call, so the check adds nothing to the reference's time. The vectors
  // compare element by element, so the order of the records counts too.
  Matches shipped = s.matches;
  shipped.MatchByEpipolarGradient(s.image1, s.image2, s.image3, s.ix1, s.iy1, s.ix2, s.iy2, s.list1, s.list2,
                                  kThreshold, kDistance, kMinGradient3, kScale, kDiameter, kWeight);
  state.counters["identical"] = shipped.Records() == records ? 1 : 0;
  state.counters["matches"] = static_cast<double>(records.size());
}

BENCHMARK(BM_Shipped)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
// A single iteration, since a quadratic scan faces 20,000 x 20,000 = 400 million pairs.
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tessaly::bench::PrintRatio("epipolar-gradient matching, 20,000 points per image, 12 MP", "reference", "shipped");
  return 0;
}
