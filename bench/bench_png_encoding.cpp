// PNG encoding of a 6.6-megapixel gray picture as a run writes it (an image with drawn marks): the
// encoder of the pictures (the sub filter and libdeflate's fastest level) against libpng with OpenCV's
// settings; both decode to the same pixels. Prints the CPU and wall time of both and the ratio as "NNx less CPU".

#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/PngEncoder.h"
#include "support/MatcherBench.h"

namespace tessaly::bench {
namespace {

// A smooth gray scene of the size of the 4x-upscaled dinosaur views, with a few thousand marks drawn on it
// as the corner and match pictures have.
const cv::Mat& Picture() {
  static const cv::Mat picture = [] {
    const GrayImage texture = SmoothTexture(2880 / 4, 2304 / 4, 12);
    cv::Mat image;
    cv::resize(texture.View(), image, cv::Size(2880, 2304), 0, 0, cv::INTER_LINEAR);
    cv::Mat ramp(image.size(), CV_8U);
    for (int y = 0; y < ramp.rows; ++y) ramp.row(y).setTo(cv::Scalar(40 + y * 120 / ramp.rows));
    cv::addWeighted(image, 0.5, ramp, 0.5, 0, image);
    cv::RNG rng(3);
    for (int k = 0; k < 14000; ++k) {
      const cv::Point p(rng.uniform(0, image.cols), rng.uniform(0, image.rows));
      cv::drawMarker(image, p, cv::Scalar(255), cv::MARKER_CROSS, 9, 1);
      if (k % 3 == 0) cv::line(image, p, p + cv::Point(rng.uniform(-60, 60), rng.uniform(-60, 60)), cv::Scalar(0));
    }
    return image;
  }();
  return picture;
}

void BM_EncodePngLibpng(benchmark::State& state) {
  std::vector<unsigned char> bytes;
  TimeRuns(state, "libpng", [&] { benchmark::DoNotOptimize(EncodePngWithLibrary(Picture(), bytes)); });
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_EncodePng(benchmark::State& state) {
  std::vector<unsigned char> bytes;
  TimeRuns(state, "libdeflate", [&] { benchmark::DoNotOptimize(EncodePng(Picture(), bytes)); });
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["same pixels"] = cv::norm(cv::imdecode(bytes, cv::IMREAD_UNCHANGED), Picture(), cv::NORM_INF) == 0;
}

BENCHMARK(BM_EncodePngLibpng)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace tessaly::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  tessaly::bench::PrintRatio("PNG encoding of a 2880x2304 gray picture", "libpng", "libdeflate");
  return 0;
}
