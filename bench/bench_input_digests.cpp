// SHA-256 of a run's inputs, as report.json records them: 16 MB of image bytes through the portable
// compression and through the processor's SHA extensions (the one a run takes where it has them). Prints
// the CPU and wall time of both and the ratio as "NNx less CPU".

#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "files/Sha256Blocks.h"
#include "support/MatcherBench.h"

namespace tessaly::bench {
namespace {

const std::vector<std::uint8_t>& Bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(16 << 20);
    std::mt19937 random(1);
    for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(random());
    return b;
  }();
  return bytes;
}

void Digest(benchmark::State& state, const char* name, Sha256Blocks compress) {
  std::uint32_t words[8] = {};
  TimeRuns(state, name, [&] { compress(words, Bytes().data(), Bytes().size() / 64); });
  benchmark::DoNotOptimize(words);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes().size()));
}

void BM_DigestPortable(benchmark::State& state) { Digest(state, "portable", CompressBlocksPortable); }

void BM_DigestExtensions(benchmark::State& state) {
  if (!ShaExtensionBlocks()) {
    state.SkipWithError("this processor has no SHA extensions");
    return;
  }
  Digest(state, "SHA extensions", ShaExtensionBlocks());
}

BENCHMARK(BM_DigestPortable)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DigestExtensions)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace tessaly::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  tessaly::bench::PrintRatio("SHA-256 of 16 MB", "portable", "SHA extensions");
  return 0;
}
