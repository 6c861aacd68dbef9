#pragma once
// Shared pieces of the matcher benchmarks: a smooth random texture of any size, its derivatives, and a
// table of measured times that main() turns into speed-up ratios after the runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "imaging/ImageBuffer.h"
#include "matching/Matches.h"

namespace tessaly::bench {

// Random gray levels blurred into blobs of a few pixels: every window has its own content.
inline GrayImage SmoothTexture(int width, int height, unsigned seed) {
  cv::Mat noise(height, width, CV_8U);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.5);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  GrayImage image(width, height);
  cv::Mat view = image.View();
  noise.copyTo(view);
  return image;
}

// Image `from` moved right by dx pixels; uncovered columns repeat the edge.
inline GrayImage ShiftedImage(const GrayImage& from, int dx) {
  GrayImage image(from.Width(), from.Height());
  cv::Mat view = image.View();
  cv::warpAffine(from.View(), view, cv::Mat_<double>({2, 3}, {1, 0, double(dx), 0, 1, 0}), view.size(),
                 cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  return image;
}

// Cameras shifted along x: epipolar lines along the rows with a slight tilt, and a tensor under which
// the pair (x1, y), (x2, y) transfers to (2 x1 - x2, y).
inline void SetShiftGeometry(Matches& matches) {
  const float F[9] = {0, 0, 0.00001f, 0, 0, -1, 0, 1, 0};
  float T[27] = {};
  T[0] = 10;
  T[9 + 1] = -10;
  T[9 + 3] = 20;
  T[18 + 2] = -10;
  T[18 + 6] = 20;
  matches.SetFundamentalMatrix(F);
  matches.SetTrifocalTensor(T);
}

inline void SobelDerivatives(const GrayImage& image, FloatImage& ix, FloatImage& iy) {
  ix = FloatImage(image.Width(), image.Height());
  iy = FloatImage(image.Width(), image.Height());
  cv::Mat vx = ix.View(), vy = iy.View();
  cv::Sobel(image.View(), vx, CV_32F, 1, 0, 3);
  cv::Sobel(image.View(), vy, CV_32F, 0, 1, 3);
}

// CPU seconds used by the whole process so far, all threads together.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall-clock and CPU seconds (all threads) of one run of each benchmark, by name; `scale` multiplies a
// time measured on part of the work. With repetitions the fastest one is kept: the machine may be
// shared, and other load only ever adds time.
struct Timing {
  double wall = 0.0, cpu = 0.0;
};
inline std::map<std::string, Timing>& Timings() {
  static std::map<std::string, Timing> timings;
  return timings;
}

inline void Keep(const std::string& name, const Timing& timing) {
  auto it = Timings().find(name);
  if (it == Timings().end()) {
    Timings()[name] = timing;
  } else {
    it->second.wall = std::min(it->second.wall, timing.wall);
    it->second.cpu = std::min(it->second.cpu, timing.cpu);
  }
}

// Times the body once per benchmark iteration and records the mean under `name`.
template <typename Body>
void TimeRuns(benchmark::State& state, const std::string& name, Body body, double scale = 1.0) {
  Timing total;
  for (auto _ : state) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuSeconds();
    body();
    total.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    total.cpu += ProcessCpuSeconds() - cpu;
  }
  const double runs = static_cast<double>(state.iterations());
  const Timing mean{total.wall / runs * scale, total.cpu / runs * scale};
  Keep(name, mean);
  state.counters["wall_s"] = mean.wall;
  state.counters["cpu_s"] = mean.cpu;
}

inline void PrintRatio(const std::string& what, const std::string& slow, const std::string& fast) {
  const auto& t = Timings();
  if (!t.count(slow) || !t.count(fast)) return;
  const Timing& a = t.at(slow);
  const Timing& b = t.at(fast);
  std::printf("%s:\n  reference %.3f s wall, %.3f s CPU; shipped %.4f s wall, %.4f s CPU; %.1fx faster (wall), %.1fx less CPU\n",
              what.c_str(), a.wall, a.cpu, b.wall, b.cpu, a.wall / b.wall, a.cpu / b.cpu);
}

}  // namespace tessaly::bench
