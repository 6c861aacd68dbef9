// The disparity-gradient filter: the shipped filter against the plain quadratic scan on 100,000
// matches, in one run, and the shipped filter's growth from 10,000 to 1,000,000 matches.
//
// The matches lie in a 4000 x 3000 image with a smoothly varying disparity, a tenth of them wrong, so
// the filter has work to do in both passes.

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "matching/Matches.h"
#include "matching/reference/DisparityGradientReference.h"
#include "support/MatcherBench.h"

namespace tessaly {
namespace {

constexpr int kNeighbors = 3, kConsistent = 2;
constexpr float kThreshold = 1.0f;

std::vector<Match> MakeMatches(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> px(0, 4000), py(0, 3000), unit(0, 1);
  std::vector<Match> records;
  records.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double x = px(random), y = py(random);
    // Disparity growing slowly across the image (a slanted plane), plus a wrong one now and then.
    int dx = static_cast<int>(20 + 10 * x / 4000 + 5 * y / 3000), dy = static_cast<int>(2 * y / 3000);
    int dx3 = dx, dy3 = dy;
    if (unit(random) < 0.1) dx += static_cast<int>(60 * unit(random)) - 30;
    if (unit(random) < 0.05) dx3 += static_cast<int>(60 * unit(random)) - 30;
    const int x1 = static_cast<int>(x), y1 = static_cast<int>(y);
    records.emplace_back(x1, y1, x1 + dx, y1 + dy, x1 + dx + dx3, y1 + dy + dy3);
  }
  return records;
}

const std::vector<Match>& Records(int n) {
  static std::map<int, std::vector<Match>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, MakeMatches(n, 17)).first;
  return it->second;
}

void BM_Shipped(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Match>& records = Records(n);
  Matches matches;
  // Each run filters a fresh copy; the copying is not timed.
  std::vector<Match> kept;
  bench::Timing total;
  for (auto _ : state) {
    state.PauseTiming();
    matches.RemoveAll();
    for (const Match& m : records) matches.Append(m);
    state.ResumeTiming();
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = bench::ProcessCpuSeconds();
    matches.RemoveInconsistentMatches(kNeighbors, kConsistent, kThreshold);
    total.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    total.cpu += bench::ProcessCpuSeconds() - cpu;
  }
  const double runs = static_cast<double>(state.iterations());
  bench::Keep("shipped " + std::to_string(n), {total.wall / runs, total.cpu / runs});
  state.counters["wall_s"] = total.wall / runs;
  state.counters["cpu_s"] = total.cpu / runs;
  state.counters["kept"] = matches.Count();
  state.counters["us_per_n_log_n"] = 1e6 * total.wall / runs / (n * std::log2(static_cast<double>(n)));
}

void BM_Reference(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Match>& records = Records(n);
  std::vector<Match> kept;
  bench::TimeRuns(state, "reference " + std::to_string(n),
                  [&] { kept = reference::RemoveInconsistentMatches(records, kNeighbors, kConsistent, kThreshold); });
  Matches matches;
  for (const Match& m : records) matches.Append(m);
  matches.RemoveInconsistentMatches(kNeighbors, kConsistent, kThreshold);
  state.counters["identical"] = matches.Records() == kept ? 1 : 0;
  state.counters["kept"] = static_cast<double>(kept.size());
}

BENCHMARK(BM_Shipped)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3);
BENCHMARK(BM_Reference)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tessaly::bench::PrintRatio("disparity-gradient filter, 100,000 matches", "reference 100000", "shipped 100000");
  const auto& t = tessaly::bench::Timings();
  if (t.count("shipped 10000") && t.count("shipped 1000000")) {
    const double small = t.at("shipped 10000").wall, large = t.at("shipped 1000000").wall;
    const double nlogn = (1e6 * std::log2(1e6)) / (1e4 * std::log2(1e4));
    std::printf("growth from 10,000 to 1,000,000 matches: time x%.1f, n x100, n log n x%.1f\n", large / small, nlogn);
  }
  return 0;
}
