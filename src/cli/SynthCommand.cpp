// tessaly-cli synth: a synthetic three-view scene with its cameras, F, T and ground truth.

#include <iostream>

#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/PictureFiles.h"
#include "evaluation/SyntheticScene.h"
#include "files/GeometryFiles.h"

namespace tessaly::cli {
namespace {

// error must stay a reference. Callers pass the write call and its error text as arguments of one
// call, and their order of evaluation is not fixed; a copy could be taken before the write has
// filled the text in.
void WriteOrThrow(bool written, const std::string& error) {
  if (!written) throw InputError(error);
}

int RunSynth(const std::vector<std::string>& args) {
  Options options("tessaly-cli synth --out DIR [--width W] [--height H] [--seed S]",
                  "Renders a synthetic three-view scene (textured ground, wall, boxes and panels seen by\n"
                  "three cameras about 4 degrees apart) and writes into DIR: image1.png, image2.png,\n"
                  "image3.png, the cameras P1.P, P2.P, P3.P, the derived F.FM and T.TM (the tensor in the\n"
                  "order --tm reads by default) and truth.png, the true image-2 and image-3 positions of\n"
                  "every image-1 pixel that all three views see (a 16-bit PNG, four image heights tall:\n"
                  "x2, y2, x3, y3 in 1/32 pixel; 65535 where there is no truth). The same arguments give\n"
                  "the same files on every machine.");
  options.Value("out", "DIR", "folder to write into (created if missing)")
      .Value("width", "W", "image width, 16 to 2000", "640")
      .Value("height", "H", "image height, 16 to 2000", "480")
      .Value("seed", "S", "scene layout and texture, 0 to 2147483647", "1");
  // A false result ends the command as a success, before any value is read or folder made.
  if (!options.Parse(args)) return 0;
  const std::string out = options.Get("out");
  const int width = options.GetInt("width"), height = options.GetInt("height"), seed = options.GetInt("seed");
  // The limit comes from TruthMap because positions must fit its file: at 1/32 pixel, 2000 becomes
  // 64000, below the 65535 that marks missing truth. The help texts spell their bounds out by
  // hand, so a changed kMaxSize must be carried there.
  if (width < 16 || width > TruthMap::kMaxSize || height < 16 || height > TruthMap::kMaxSize) {
    throw UsageError("--width and --height must lie between 16 and " + std::to_string(TruthMap::kMaxSize));
  }
  // Has to come before the cast to unsigned below, which would turn -1 into 4294967295.
  if (seed < 0) throw UsageError("--seed must not be negative");

  // Made only after the arguments have passed, so a usage error leaves no folder behind.
  MakeFolderOrThrow(out);
  const SyntheticScene scene(static_cast<std::uint32_t>(seed));
  const std::array<PinholeCamera, 3> cameras = scene.Cameras(width, height);
  std::array<ProjectionMatrix, 3> P;
  std::string error;
  // Views count from 0 in the code and from 1 in the file names: k = 0 writes image1.png and P1.P.
  for (int k = 0; k < 3; ++k) {
    const std::string number = std::to_string(k + 1);
    WritePictureOrThrow(out + "/image" + number + ".png", scene.Render(cameras[k], width, height, k));
    P[k] = cameras[k].Matrix();
    WriteOrThrow(WriteProjectionMatrixFile(out + "/P" + number + ".P", P[k], &error), error);
  }
  // F and T are derived from the very matrices written above, in file order, so they belong to
  // P1.P, P2.P and P3.P. The value may be read only after Ok().
  const FileResult<Geometry> geometry = DeriveGeometry(P[0], P[1], P[2]);
  if (!geometry.Ok()) throw InputError("cannot derive F and T from the scene's cameras: " + geometry.error);
  WriteOrThrow(WriteFundamentalMatrixFile(out + "/F.FM", geometry.value.F, &error), error);
  WriteOrThrow(WriteTrifocalTensorFile(out + "/T.TM", geometry.value.T, &error), error);
  // Needs the same cameras and size as the rendering, or the positions would not fit the pictures'
  // pixels.
  const TruthMap truth = scene.ComputeTruth(cameras, width, height);
  WriteOrThrow(truth.Write(out + "/truth.png", &error), error);

  // Reached only when every write succeeded; an earlier failure throws and leaves the files
  // written so far.
  std::cout << "Scene " << seed << ", " << width << "x" << height << ", written to " << out << ":\n"
            << "  image1.png image2.png image3.png  the three views\n"
            << "  P1.P P2.P P3.P                    their cameras\n"
            << "  F.FM T.TM                         derived geometry (read the tensor without --no-pvt)\n"
            << "  truth.png                         true positions of " << truth.KnownCount() << " of "
            << width * height << " image-1 pixels\n";
  return 0;
}

// An object at namespace scope: its constructor runs at program start and hands over the name,
// help line and function.
const CommandRegistrar registrar({"synth", "render a synthetic three-view scene with cameras and ground truth",
                                  RunSynth});

}  // namespace
}  // namespace tessaly::cli
