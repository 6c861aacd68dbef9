#pragma once
// Synthetic three-view scenes for the matcher tests and benchmarks: images, feature points, F and T.
// The base scene shifts image 2 right and image 3 left by the same amount, so that a point (x, y) of
// image 1 lies at (x + d, y) in image 2 and near (x - d, y) in image 3; the epipolar lines are the
// image rows. Noise on F and T tilts the lines and moves the transfers.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "matching/Matches.h"
#include "imaging/FeaturePoint.h"

namespace tessaly::scenes {

// F whose epipolar line of (x, y) is the row v = y; T for cameras that differ by shifts along x, with
// x3 = 2 x1 - x2 up to single-precision rounding.
inline void SetShiftGeometry(Matches& matches, std::mt19937& random, float noise) {
  std::normal_distribution<float> jitter(0.0f, 1.0f);
  float F[9] = {0, 0, 0, 0, 0, -1, 0, 1, 0};
  float T[27] = {};
  T[0] = 10;                    // (0, 0, 0)
  T[9 * 1 + 0 + 1] = -10;       // (1, 0, 1)
  T[9 * 1 + 3 + 0] = 20;        // (1, 1, 0)
  T[9 * 2 + 0 + 2] = -10;       // (2, 0, 2)
  T[9 * 2 + 6 + 0] = 20;        // (2, 2, 0)
  if (noise > 0.0f) {
    for (float& f : F) f += noise * 1e-3f * jitter(random);
    for (float& t : T) t += noise * 1e-2f * jitter(random);
  }
  matches.SetFundamentalMatrix(F);
  matches.SetTrifocalTensor(T);
}

// Gray levels drawn from a few values (ties between windows), smooth blobs, or a repeating tile
// (identical windows far apart).
enum class Texture { kLevels, kBlobs, kPeriodic };

inline GrayImage MakeImage(int width, int height, Texture texture, std::mt19937& random) {
  GrayImage image(width, height);
  std::uniform_int_distribution<int> level(0, 3), byte(0, 255);
  std::vector<int> tile(64);
  for (int& v : tile) v = byte(random);
  std::vector<float> centres;
  for (int k = 0; k < 3 * (width * height / 400 + 1); ++k) centres.push_back(static_cast<float>(byte(random)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int value = 0;
      switch (texture) {
        case Texture::kLevels: value = 80 * level(random); break;
        case Texture::kBlobs: {
          const int cell = (y / 20) * (width / 20 + 1) + x / 20;
          const float c = centres[static_cast<size_t>(cell) % centres.size()];
          value = static_cast<int>(c + 20.0f * static_cast<float>(((x * 7 + y * 13) % 11) - 5) / 5.0f);
          break;
        }
        case Texture::kPeriodic: value = tile[static_cast<size_t>((y % 8) * 8 + x % 8)]; break;
      }
      image.At(x, y) = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
  }
  return image;
}

// Image `from` moved right by dx pixels (dx may be negative); uncovered columns repeat the edge.
inline GrayImage Shifted(const GrayImage& from, int dx) {
  GrayImage image(from.Width(), from.Height());
  for (int y = 0; y < from.Height(); ++y) {
    for (int x = 0; x < from.Width(); ++x) image.At(x, y) = from.At(std::clamp(x - dx, 0, from.Width() - 1), y);
  }
  return image;
}

// `count` points spread over the image, some of them repeated, some close to or on the border.
inline FeaturePointList RandomPoints(int width, int height, int count, std::mt19937& random) {
  FeaturePointList list;
  std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1), pick(0, 19);
  for (int k = 0; k < count; ++k) {
    if (k > 0 && pick(random) == 0) {
      list.Append(list.At(std::uniform_int_distribution<int>(0, k - 1)(random)));
    } else {
      list.Append(px(random), py(random));
    }
  }
  return list;
}

// The points of image 1 as image 2 sees them (moved right by d, some a row off), mixed with others.
inline FeaturePointList PartnerPoints(const FeaturePointList& list1, int width, int height, int d, int extra,
                                      std::mt19937& random) {
  std::vector<FeaturePoint> points;
  std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1), pick(0, 9), step(-1, 1);
  for (const FeaturePoint& p : list1) {
    if (pick(random) == 0) continue;
    const int y = pick(random) == 0 ? p.y + step(random) : p.y;
    points.emplace_back(std::clamp(p.x + d, 0, width - 1), std::clamp(y, 0, height - 1));
  }
  for (int k = 0; k < extra; ++k) points.emplace_back(px(random), py(random));
  std::shuffle(points.begin(), points.end(), random);
  FeaturePointList list;
  for (const FeaturePoint& p : points) list.Append(p);
  return list;
}

}  // namespace tessaly::scenes
