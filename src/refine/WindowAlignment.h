#pragma once
// Where in another image the window of radius r around an image-1 pixel sits, to sub-pixel.
//
// Windows are compared after removing their mean and scaling them to unit norm, so a change of gain
// and offset between the views does not move them. Three ways to find the window:
// - Alignment (the default): translation-only Lucas-Kanade first, then an affine Lucas-Kanade from
//   there, both in the inverse compositional form (the template's gradients and normal matrices are
//   formed once; every step samples the other image bilinearly at the current warp). The affine terms
//   take up the foreshortening between the views, which otherwise pulls a window whose texture lies
//   off its centre (a corner) toward that texture; a weak prior holds them near the identity where the
//   window's texture cannot fix them. Where the affine step fails the translation stands.
// - Translation: the translation-only stage alone.
// - Parabola: normalised cross-correlation at whole pixels, climbing to the best one, then the peak of
//   the quadratic surface through the scores of it and its eight neighbours.
// The translation stage stops when its step is below 1/100 pixel; before the affine stage it only has to
// come within 2/10 of a pixel. The affine stage stops when its step is below 3/100 pixel, or after four
// steps if the last one was below 1/10.

#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "refine/AlignmentKernels.h"
#include "refine/FeatureRefinement.h"

namespace tessaly {

enum class AlignmentMethod { Alignment, Translation, Parabola };

// The method by its name on the command line and in the module (alignment, translation, parabola); none
// for any other.
std::optional<AlignmentMethod> AlignmentMethodNamed(const std::string& name);

// Where a window was found: the template's centre pixel at (dx, dy) from the pixel the search started
// at, and a point u of the template (from its centre) at A u + (dx, dy), A = [a b; c d] the affine
// stage's linear part (the identity where only a translation was found).
struct WindowPlacement {
  double dx = 0, dy = 0;
  double a = 1, b = 0, c = 0, d = 1;
  // Where the template point u lands.
  SubpixelOffset Carry(const SubpixelOffset& u) const {
    return SubpixelOffset{a * u.dx + b * u.dy + dx, c * u.dx + d * u.dy + dy};
  }
};

// The image-1 window, zero mean and unit norm, with what the method needs of it.
class WindowTemplate {
 public:
  // Not Valid() when the window, with one pixel more for the gradients, leaves the image, has no
  // contrast, or its texture runs in one direction only (it cannot then be placed along that
  // direction).
  WindowTemplate(const GrayImage& image, int x, int y, int radius, AlignmentMethod method);
  bool Valid() const { return m_valid; }
  int Radius() const { return m_radius; }

  // Where, from the whole pixel (x, y) of `image`, the window that best matches the template lies. None
  // when a window would leave the image, the search settles on no peak within 20 steps,
  // one step moves more than a pixel, or the position lies more than two pixels away in x or y.
  std::optional<WindowPlacement> Locate(const GrayImage& image, int x, int y) const;
  // Locate in two images at once, (x2, y2) of image2 and (x3, y3) of image3: the same results, in less
  // time.
  void LocateBoth(const GrayImage& image2, int x2, int y2, const GrayImage& image3, int x3, int y3,
                  std::optional<WindowPlacement>& in2, std::optional<WindowPlacement>& in3) const;

  // The normalised cross-correlation of the template with the window of `image` centred at (x, y),
  // sampled bilinearly (no warp); -2 where that window, with one pixel more, leaves the image or has no
  // contrast.
  double CorrelationAt(const GrayImage& image, double x, double y) const;

  // Where to look in images 2 and 3, and (after LocateBothForTwo) what was found there.
  struct BothImages {
    const GrayImage* image2 = nullptr;
    int x2 = 0, y2 = 0;
    const GrayImage* image3 = nullptr;
    int x3 = 0, y3 = 0;
    std::optional<WindowPlacement> in2, in3;
  };
  // LocateBoth of two templates at once, each with its own positions: the same results as each one's
  // LocateBoth, in less time (four alignments side by side).
  static void LocateBothForTwo(const WindowTemplate& first, BothImages& forFirst, const WindowTemplate& second,
                               BothImages& forSecond);

 private:
  bool PrepareAffine(const double upper[21]);

  // One image's alignment in progress: the translation until it is near enough, the affine stage, or
  // (where that fails, and for the translation method) the translation to the end.
  enum class Stage { Near, Affine, Finish, Done };
  enum class Outcome { Continue, Converged, Failed };
  struct Run {
    const GrayImage* image = nullptr;
    int x = 0, y = 0;
    float* window = nullptr;  // this alignment's sampled window
    Stage stage = Stage::Done;
    int step = 0;             // steps taken in this stage
    double a = 1, b = 0, c = 0, d = 1, dx = 0, dy = 0;  // the warp (u, v) -> (a u + b v + dx, c u + d v + dy)
    SubpixelOffset sampledAt;  // where the translation last sampled the window
    SubpixelOffset near;       // where the translation came near enough for the affine stage
    double sums[8];            // the sampled window's sums for the step in progress
    bool outside = false;      // the affine step's window left the image
    std::optional<WindowPlacement> result;
  };
  void Start(Run& run, const GrayImage& image, int x, int y, float* window) const;
  // Steps the runs (each of its owner) side by side until all are done.
  static void RunSideBySide(const WindowTemplate* const* owners, Run* runs, int count);
  // A step in two halves: Sample takes the window and its sums where the run stands, Advance does the
  // step's arithmetic and moves the run on.
  void Sample(Run& run) const;
  void Advance(Run& run) const;
  void SampleTranslationStep(Run& run) const;
  void SampleAffineStep(Run& run) const;
  // The residuals of the first `count` steepest-descent images for a window with these sums (sum,
  // sum of squares, cross sums); false for a window without contrast.
  bool Residuals(const double* sums, int count, double* e) const;
  Outcome TranslationStep(Run& run, double tolerance) const;
  Outcome AffineStep(Run& run) const;
  std::optional<WindowPlacement> ParabolaPeak(const GrayImage& image, int x, int y) const;
  double Correlation(const GrayImage& image, int x, int y) const;
  const float* Planes() const { return m_largePlanes.empty() ? m_planes : m_largePlanes.data(); }
  const float* Plane(int index) const { return Planes() + static_cast<size_t>(index) * m_padded; }
  float* Plane(int index) { return const_cast<float*>(Planes()) + static_cast<size_t>(index) * m_padded; }

  AlignmentMethod m_method;
  int m_radius = 0;
  int m_side = 0;
  size_t m_count = 0;   // pixels in the window
  size_t m_padded = 0;  // m_count rounded up to eight: the planes' length, zero past m_count
  bool m_valid = false;
  const AlignmentKernels* m_kernels;
  // Row by row over the window: the template (zero mean, unit norm), then the steepest-descent images
  // gx, gy, gx u, gx v, gy u, gy v, then u and v themselves (u, v the column and row offsets from the
  // centre). In the object itself up to the matcher's usual radius of 4 (no allocation per match),
  // else in m_largePlanes.
  static constexpr size_t kInlinePlanes = 9 * 88;
  float m_planes[kInlinePlanes];
  std::vector<float> m_largePlanes;
  double m_inverse[3] = {0, 0, 0};       // inverse translation normal matrix (xx, xy, yy)
  double m_descentTemplate[6] = {};      // sum of each steepest-descent image times the template
  double m_descentSum[6] = {};           // sum of each steepest-descent image
  double m_affineFactor[21] = {};        // Cholesky factor of the 6 x 6 normal matrix with the prior
  double m_affineReciprocal[6] = {};     // and the reciprocals of its diagonal
  double m_affinePrior = 0;
};

}  // namespace tessaly
