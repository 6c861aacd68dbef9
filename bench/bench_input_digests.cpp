// SHA-256 of a run's inputs, as report.json records them: 16 MB of image bytes through the digest a run
// takes (libcrypto's, with the processor's SHA extensions where it has them).

#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "files/Sha256.h"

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

void BM_DigestSha256(benchmark::State& state) {
  for (auto _ : state) {
    Sha256 hash;
    hash.Update(Bytes().data(), Bytes().size());
    benchmark::DoNotOptimize(hash.FinishHex());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes().size()));
}

BENCHMARK(BM_DigestSha256)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace tessaly::bench

BENCHMARK_MAIN();
