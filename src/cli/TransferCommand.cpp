// tessaly-cli transfer: the image-3 point of a point pair of images 1 and 2, through the trifocal tensor.

#include <iostream>

#include "cli/Command.h"
#include "cli/GeometryOptions.h"
#include "cli/Options.h"
#include "matching/Matches.h"

namespace tessaly::cli {
namespace {

int RunTransfer(const std::vector<std::string>& args) {
  Options options("tessaly-cli transfer (--fm F.FM --tm T.TM [--no-pvt] | --cameras P1 P2 P3) X1 Y1 X2 Y2",
                  "Transfers the pixel (X1, Y1) of image 1 and (X2, Y2) of image 2 into image 3 through the\n"
                  "trifocal tensor, exactly as the matchers do, and prints \"X3 Y3\". A pair that cannot be\n"
                  "transferred gives -2147483648 for the coordinate concerned.");
  options.Positional("X1", "column in image 1")
      .Positional("Y1", "row in image 1")
      .Positional("X2", "column in image 2")
      .Positional("Y2", "row in image 2");
  AddGeometryOptions(options);
  // A false result ends the command with success before the positionals are read, as after a
  // request for help.
  if (!options.Parse(args)) return 0;

  const std::vector<std::string>& p = options.Positionals();
  // The indices follow the order in which the positionals were declared above; both must change
  // together.
  const int x1 = Options::ParseInt(p[0], "X1"), y1 = Options::ParseInt(p[1], "Y1");
  const int x2 = Options::ParseInt(p[2], "X2"), y2 = Options::ParseInt(p[3], "Y2");
  const Geometry geometry = *ReadGeometryOptions(options, true);
  // A tensor of zeros maps every pair to (0, 0, 0), which is no image point, so it is refused
  // before the transfer.
  if (IsZeroTensor(geometry.T)) throw InputError(options.Get("tm") + ": " + kZeroTensorMessage);

  Matches matches;
  // Matrix and tensor must both be set before TransferPoint is called.
  matches.SetFundamentalMatrix(geometry.F.data());
  matches.SetTrifocalTensor(geometry.T.data());
  int out[2];
  matches.TransferPoint(x1, y1, x2, y2, out);
  std::cout << out[0] << " " << out[1] << "\n";
  return 0;
}

// Constructed during static initialisation, before main runs; this object is what makes the
// command known to main.
const CommandRegistrar registrar({"transfer", "transfer a point pair of images 1 and 2 into image 3", RunTransfer});

}  // namespace
}  // namespace tessaly::cli
