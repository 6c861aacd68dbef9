/*
 * Builds a textured scene from a seed, renders it by casting rays, and works out where image-1
 * pixels appear in the other two images. The constructor fills the object list, and the remaining
 * methods only read it and the seed. Cameras gives the views, Render and ComputeTruth both go
 * through Trace, and Trace colours its nearest hit with Texture and the face's shade, so pictures
 * and truth describe the same surfaces. The sequence of random draws and of face ids fixes the
 * scene: an added, removed or reordered draw changes everything drawn after it.
 */
#include "evaluation/SyntheticScene.h"

#include <cmath>
#include <random>

namespace tessaly {

namespace {

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The vector must not be zero, since its length is divided by.
Vec3 Normalised(Vec3 a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

// Integer hash (the finaliser of MurmurHash3) for textures and noise.
std::uint32_t Mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

std::uint32_t Hash(std::uint32_t seed, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  std::uint32_t h = Mix(seed ^ 0x9e3779b9u);
  // Each value is mixed into the running hash, so its position counts as well as its size: cells
  // (1, 2) and (2, 1) are hashed differently.
  for (std::uint32_t value : {a, b, c, d}) h = Mix(h ^ (value + 0x9e3779b9u + (h << 6) + (h >> 2)));
  return h;
}

double Unit(std::uint32_t h) { return h * (1.0 / 4294967296.0); }  // [0, 1), exact

std::uint32_t Cell(double coordinate, double size) {
  // Floor rather than truncation, which would join the cells on both sides of 0: with size 0.5,
  // -0.1 falls in cell -1 and 0.1 in cell 0. The step through a signed integer is needed because
  // converting a negative double straight to unsigned is undefined; -1 then wraps to 4294967295.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(coordinate / size)));
}

// A uniform draw in [low, high) that does not depend on the library's distribution algorithms.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : m_engine(seed) {}
  // Takes exactly one output of the engine per call, so the order of the calls decides which value
  // gets which number.
  double operator()(double low, double high) { return low + (high - low) * Unit(m_engine()); }
  // A unit vector of the plane, drawn by rejection so that every direction is equally likely.
  void Direction(double& cosine, double& sine) {
    for (;;) {
      const double a = (*this)(-1, 1), b = (*this)(-1, 1), n = a * a + b * b;
      // Points outside the unit circle would favour the diagonals, and very short vectors are left
      // out before the division. A rejected pair still uses up two draws.
      if (n > 0.01 && n <= 1) {
        const double length = std::sqrt(n);
        cosine = a / length;
        sine = b / length;
        return;
      }
    }
  }

 private:
  std::mt19937 m_engine;
};

constexpr double kGroundY = -1.0;
constexpr double kWallZ = -2.0;

}  // namespace

// Multiplies K by the rows of axes and puts minus the rotated centre in the last column. The last
// row of K is (0, 0, 1), so the third row of P gives a point's depth along the viewing direction.
ProjectionMatrix PinholeCamera::Matrix() const {
  ProjectionMatrix P{};
  const double K[3][3] = {{focal, 0, cx}, {0, focal, cy}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r) {
    double row[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const Vec3& axis = axes[static_cast<size_t>(k)];
      row[0] += K[r][k] * axis.x;
      row[1] += K[r][k] * axis.y;
      row[2] += K[r][k] * axis.z;
      row[3] -= K[r][k] * Dot(axis, centre);
    }
    for (int c = 0; c < 4; ++c) P[static_cast<size_t>(4 * r + c)] = row[c];
  }
  return P;
}

Vec3 PinholeCamera::Ray(double u, double v) const {
  // The part along axes[2] is exactly 1, so a distance t along this ray is also the depth in front
  // of the camera.
  return ((u - cx) / focal) * axes[0] + ((v - cy) / focal) * axes[1] + axes[2];
}

bool PinholeCamera::ProjectPoint(const Vec3& point, ImagePoint& image) const {
  const Vec3 d = point - centre;
  const double z = Dot(d, axes[2]);
  // Tested before the divisions by z; on false, image keeps its old content.
  if (!(z > 0)) return false;
  image.x = focal * Dot(d, axes[0]) / z + cx;
  image.y = focal * Dot(d, axes[1]) / z + cy;
  return true;
}

SyntheticScene::SyntheticScene(std::uint32_t seed) : m_seed(seed) {
  Draw draw(seed);
  // Ids are handed out in the order of creation and select the texture of a face, so inserting an
  // object earlier repaints the later ones.
  std::uint32_t nextId = 1;
  // Ground and back wall, far larger than any view of them.
  AddPanel(nextId, {0, kGroundY, 20}, {1, 0, 0}, {0, 0, -1}, 60, 22);
  // The sizes make the two planes meet: the wall starts at y = 20 - 21 = -1, which is kGroundY,
  // and the ground starts at z = 20 - 22 = -2, which is kWallZ. Changing a constant means changing
  // these numbers too.
  AddPanel(nextId, {0, 20, kWallZ}, {1, 0, 0}, {0, 1, 0}, 60, 21);
  for (int i = 0; i < 4; ++i) {
    // Braces evaluate their items from left to right, so x, y and z get their draws in this order
    // on every compiler. Arguments of an ordinary function call would not promise that.
    const Vec3 half{draw(0.22, 0.45), draw(0.2, 0.55), draw(0.22, 0.45)};
    // Raising the centre by half the height stands the box on the ground: half.y = 0.3 gives a
    // centre at -0.7 and a bottom at -1.
    const Vec3 centre{draw(-1.5, 1.5), kGroundY + half.y, draw(-1.5, 1.0)};
    double cosine, sine;
    draw.Direction(cosine, sine);
    AddBox(nextId, centre, half, cosine, sine);
  }
  for (int i = 0; i < 2; ++i) {
    const Vec3 centre{draw(-1.4, 1.4), draw(-0.4, 0.5), draw(-1.2, 0.8)};
    // The z part of 1 keeps the normal away from the vertical, so the cross product with (0, 1, 0)
    // below cannot be zero.
    const Vec3 normal = Normalised({draw(-0.5, 0.5), draw(-0.3, 0.3), 1});
    const Vec3 u0 = Normalised(Cross({0, 1, 0}, normal));
    const Vec3 v0 = Cross(normal, u0);
    double cosine, sine;
    draw.Direction(cosine, sine);
    // Turns the panel within its own plane; v is then derived from u so that u x v gives the
    // normal again.
    const Vec3 u = cosine * u0 + sine * v0;
    const Vec3 v = Cross(normal, u);
    const double halfU = draw(0.3, 0.55), halfV = draw(0.25, 0.45);
    AddPanel(nextId, centre, u, v, halfU, halfV);
  }
}

double SyntheticScene::Shade(const Vec3& normal) {
  const Vec3 light = Normalised({-0.4, 0.8, 0.45});
  // Lies between 0.55 and 1. The absolute value makes the sign of the normal irrelevant, which
  // AddBox relies on.
  return 0.55 + 0.45 * std::abs(Dot(normal, light));
}

// u and v must be unit vectors square to each other, because Trace measures the in-plane position
// by dot products with them. The bounding radius is the half diagonal: half sizes 0.3 and 0.4 give
// 0.5.
void SyntheticScene::AddPanel(std::uint32_t& nextId, const Vec3& centre, const Vec3& u, const Vec3& v, double halfU,
                              double halfV) {
  Rectangle face{centre, u, v, Cross(u, v), halfU, halfV, nextId++, 1};
  face.shade = Shade(face.normal);
  m_objects.push_back({centre, std::sqrt(halfU * halfU + halfV * halfV), {face}});
}

void SyntheticScene::AddBox(std::uint32_t& nextId, const Vec3& centre, const Vec3& half, double cosine, double sine) {
  // A turn about the vertical axis; cosine and sine must belong to one angle for the axes to keep
  // unit length.
  const Vec3 axes[3] = {{cosine, 0, sine}, {0, 1, 0}, {-sine, 0, cosine}};
  const double halves[3] = {half.x, half.y, half.z};
  Object box{centre, std::sqrt(Dot(half, half)), {}};
  for (int normalAxis = 0; normalAxis < 3; ++normalAxis) {
    // The cyclic choice (0 takes 1 and 2, 1 takes 2 and 0, 2 takes 0 and 1) keeps normal = u x v.
    const int a = (normalAxis + 1) % 3, b = (normalAxis + 2) % 3;
    for (double side : {-1.0, 1.0}) {
      Rectangle face;
      face.centre = centre + (side * halves[normalAxis]) * axes[normalAxis];
      face.u = axes[a];
      face.v = axes[b];
      // Both opposite faces get the same normal. Its sign cancels in the hit distance of Trace and
      // has no effect on Shade.
      face.normal = axes[normalAxis];
      face.halfU = halves[a];
      face.halfV = halves[b];
      face.id = nextId++;
      face.shade = Shade(face.normal);
      box.faces.push_back(face);
    }
  }
  m_objects.push_back(box);
}

// Rectangles of three sizes (the smallest turned by 30 degrees, rows of the middle one shifted like
// bricks) and discs: corners and edges at several scales and in every direction.
double SyntheticScene::Texture(std::uint32_t surface, double a, double b) const {
  constexpr double kCoarse = 0.5, kMiddle = 0.17, kFine = 0.065;
  // The base gray runs from 50 to 200. The third argument of Hash numbers the layers, so that each
  // has its own pattern over the same cells.
  double gray = 50 + 150 * Unit(Hash(m_seed, surface, 0, Cell(a, kCoarse), Cell(b, kCoarse)));

  const std::uint32_t row = Cell(b, kMiddle);
  const double shifted = a + kMiddle * Unit(Hash(m_seed, surface, 1, row, 0));
  const std::uint32_t column = Cell(shifted, kMiddle);
  const std::uint32_t middle = Hash(m_seed, surface, 2, column, row);
  // About 65 % of the cells change the gray, by up to 65 either way. The hash is mixed again for
  // the amount, since a value already known to be below 0.65 would give a lopsided one.
  if (Unit(middle) < 0.65) gray += 130 * (Unit(Mix(middle)) - 0.5);

  // Cosine and sine of 30 degrees.
  const double fa = 0.8660254037844386 * a + 0.5 * b, fb = 0.8660254037844386 * b - 0.5 * a;
  const std::uint32_t fine = Hash(m_seed, surface, 3, Cell(fa, kFine), Cell(fb, kFine));
  if (Unit(fine) < 0.5) gray += 100 * (Unit(Mix(fine)) - 0.5);

  const std::uint32_t disc = Hash(m_seed, surface, 4, column, row);
  if (Unit(disc) < 0.3) {
    // Works in the shifted coordinate, like the column, so that the disc stays with its brick. The
    // centre lies 0.3 to 0.7 of a cell from the edge and the radius is 0.18 to 0.32 of a cell; a
    // disc reaching over the edge is cut there, because the next cell uses another hash.
    const double left = std::floor(shifted / kMiddle) * kMiddle, top = std::floor(b / kMiddle) * kMiddle;
    const double centreA = left + kMiddle * (0.3 + 0.4 * Unit(Mix(disc)));
    const double centreB = top + kMiddle * (0.3 + 0.4 * Unit(Mix(disc ^ 0x5bd1e995u)));
    const double radius = kMiddle * (0.18 + 0.14 * Unit(Mix(disc + 1)));
    const double da = shifted - centreA, db = b - centreB;
    // A disc replaces the gray of the layers below instead of adding to it.
    if (da * da + db * db < radius * radius) gray = Unit(Mix(disc + 2)) < 0.5 ? 30 : 220;
  }
  // The layers can add up to values from -65 to 315, so the sum is clamped before Trace multiplies
  // it by the shade.
  return std::min(std::max(gray, 15.0), 240.0);
}

// The direction need not have unit length: t counts in multiples of it, which ComputeTruth uses.
// On a miss, t and gray are left as they were.
bool SyntheticScene::Trace(const Vec3& origin, const Vec3& direction, double& t, double& gray) const {
  const double directionSq = Dot(direction, direction);
  const Rectangle* nearest = nullptr;
  double nearestT = 0, nearestA = 0, nearestB = 0;
  for (const Object& object : m_objects) {
    // Skip objects whose bounding sphere the ray misses.
    const Vec3 toCentre = object.centre - origin;
    const double along = Dot(toCentre, direction);
    // Squared distance from the sphere's centre to the whole line by Pythagoras; dividing by
    // directionSq allows for a direction of another length. Objects behind the origin can pass
    // here and are dropped by the test on hit.
    const double missSq = Dot(toCentre, toCentre) - along * along / directionSq;
    if (missSq > object.radius * object.radius) continue;
    for (const Rectangle& face : object.faces) {
      const double denominator = Dot(direction, face.normal);
      if (denominator == 0) continue;
      const double hit = Dot(face.centre - origin, face.normal) / denominator;
      // On equal distances the face met first in the list stays, so the order of the objects
      // decides ties.
      if (!(hit > 0) || (nearest && hit >= nearestT)) continue;
      const Vec3 offset = (origin + hit * direction) - face.centre;
      const double a = Dot(offset, face.u), b = Dot(offset, face.v);
      if (std::abs(a) > face.halfU || std::abs(b) > face.halfV) continue;
      nearest = &face;
      nearestT = hit;
      nearestA = a;
      nearestB = b;
    }
  }
  if (!nearest) return false;
  t = nearestT;
  gray = nearest->shade * Texture(nearest->id, nearestA, nearestB);
  return true;
}

std::array<PinholeCamera, 3> SyntheticScene::Cameras(int width, int height) const {
  // Three views of one sweep: about 4 degrees apart around the scene, rising, each with a little roll.
  const Vec3 centres[3] = {{-0.36, 1.0, 4.99}, {0.0, 1.12, 5.0}, {0.38, 1.38, 4.97}};
  // The small x parts tilt the up direction and so give the roll.
  const Vec3 ups[3] = {{0.012, 1, 0}, {-0.008, 1, 0}, {0.018, 1, 0}};
  const Vec3 target{0, -0.05, -0.3};
  std::array<PinholeCamera, 3> cameras;
  for (size_t k = 0; k < 3; ++k) {
    PinholeCamera& camera = cameras[k];
    camera.focal = 1.15 * width;
    camera.cx = (width - 1) / 2.0;
    camera.cy = (height - 1) / 2.0;
    camera.centre = centres[k];
    const Vec3 forward = Normalised(target - centres[k]);
    const Vec3 right = Normalised(Cross(forward, ups[k]));
    // The second axis is forward x right, which points down, as image rows do: looking along (0,
    // 0, -1) with right (1, 0, 0) gives (0, -1, 0).
    camera.axes = {right, Cross(forward, right), forward};
  }
  return cameras;
}

GrayImage SyntheticScene::Render(const PinholeCamera& camera, int width, int height, int view) const {
  constexpr int kSamples = 4;
  GrayImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // The samples lie at -0.375, -0.125, 0.125 and 0.375 around the pixel centre, evenly
          // spread over its square.
          const double u = x + (sx + 0.5) / kSamples - 0.5, v = y + (sy + 0.5) / kSamples - 0.5;
          double t, gray;
          // A ray that hits nothing adds 0 but still counts in the division by 16, so it darkens
          // the pixel.
          if (Trace(camera.centre, camera.Ray(u, v), t, gray)) sum += gray;
        }
      }
      // Noise from -1.5 up to 1.5 gray levels, hashed from view and pixel, so it differs between
      // the images but not with the order of rendering.
      const double noise = 3.0 * (Unit(Hash(m_seed, 0xfeedu, static_cast<std::uint32_t>(view),
                                            static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))) -
                                  0.5);
      const double value = std::floor(sum / (kSamples * kSamples) + noise + 0.5);
      image.At(x, y) = static_cast<std::uint8_t>(std::min(std::max(value, 0.0), 255.0));
    }
  }
  return image;
}

TruthMap SyntheticScene::ComputeTruth(const std::array<PinholeCamera, 3>& cameras, int width, int height) const {
  TruthMap truth(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Vec3 ray = cameras[0].Ray(x, y);
      double t, gray;
      // Pixels without a surface, like those hidden in another view, are never set in the truth.
      if (!Trace(cameras[0].centre, ray, t, gray)) continue;
      const Vec3 point = cameras[0].centre + t * ray;
      ImagePoint seen[2];
      bool visible = true;
      for (size_t k = 1; k < 3 && visible; ++k) {
        ImagePoint& p = seen[k - 1];
        // Projection comes first because p is filled only on success. The position must lie
        // between the outermost pixel centres, 0 to width - 1.
        visible = cameras[k].ProjectPoint(point, p) && p.x >= 0 && p.y >= 0 && p.x <= width - 1 &&
                  p.y <= height - 1;
        // Seen from camera k the point lies at t = 1; anything nearer hides it.
        double tk;
        // The ray to the point meets the point's own face at about 1, and rounding may put it
        // slightly below; the margin of 1e-6 keeps a surface from hiding itself.
        visible = visible && Trace(cameras[k].centre, point - cameras[k].centre, tk, gray) && tk > 1 - 1e-6;
      }
      // The loop stops at the first view that fails, so seen is complete only when visible is
      // still true.
      if (visible) truth.Set(x, y, seen[0], seen[1]);
    }
  }
  return truth;
}

}  // namespace tessaly
