// tessaly-cli geometry: F and T derived from three cameras, written as .FM and .TM files.

#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "files/GeometryFiles.h"

namespace tessaly::cli {
namespace {

// Derives the fundamental matrix and the trifocal tensor from three camera files and writes each
// to a file of its own. All three cameras are read and the derivation has succeeded before the
// first write, so bad input produces no output file. The closing line repeats how the tensor has
// to be read back, since its order depends on --no-pvt.
int RunGeometry(const std::vector<std::string>& args) {
  Options options("tessaly-cli geometry --cameras P1.P P2.P P3.P --fm OUT.FM --tm OUT.TM",
                  "Derives the fundamental matrix of images 1 and 2 and the trifocal tensor of the three\n"
                  "images from the cameras' projection matrices (twelve numbers each, row by row) and\n"
                  "writes them: F row by row, T in the order that --tm reads by default (\"PVT Tensor\"\n"
                  "checked); with --no-pvt, T in storage order (read it back with --no-pvt).");
  options.Value("cameras", "P", "projection matrix files of cameras 1, 2 and 3", "", 3)
      .Value("fm", "OUT.FM", "fundamental matrix file written")
      .Value("tm", "OUT.TM", "trifocal tensor file written")
      .Flag("no-pvt", "write the tensor in storage order, for reading with --no-pvt");
  if (!options.Parse(args)) return 0;
  const std::vector<std::string> cameras = options.GetAll("cameras");
  const std::string fmPath = options.Get("fm"), tmPath = options.Get("tm");
  const bool pvtTensor = !options.Given("no-pvt");

  ProjectionMatrix P[3];
  for (int k = 0; k < 3; ++k) {
    FileResult<ProjectionMatrix> read = ReadProjectionMatrixFile(cameras[static_cast<size_t>(k)]);
    if (!read.Ok()) throw InputError(read.error);
    // A warning is shown and the camera is still used; only an error stops the command.
    if (!read.warning.empty()) Warn(read.warning);
    P[k] = read.value;
  }
  const FileResult<Geometry> derived = DeriveGeometry(P[0], P[1], P[2]);
  // The derivation depends on the three cameras together, so the message names all of them.
  if (!derived.Ok()) throw InputError(cameras[0] + ", " + cameras[1] + ", " + cameras[2] + ": " + derived.error);

  std::string error;
  if (!WriteFundamentalMatrixFile(fmPath, derived.value.F, &error)) throw InputError(error);
  // F is already on disk at this point, so an error here leaves the new F file without its T. The
  // same pvtTensor value picks the order written and the advice printed below.
  if (!WriteTrifocalTensorFile(tmPath, derived.value.T, &error, pvtTensor)) throw InputError(error);
  std::cout << "F -> " << fmPath << "\nT -> " << tmPath
            << (pvtTensor ? " (read it without --no-pvt)\n" : " (storage order: read it with --no-pvt)\n");
  return 0;
}

const CommandRegistrar registrar({"geometry", "derive F and T from three camera matrices", RunGeometry});

}  // namespace
}  // namespace tessaly::cli
