// Another program on the installed core: transfers a point pair through the geometry of three cameras.
#include <cstdio>
#include <cstdlib>

#include "files/GeometryFiles.h"
#include "matching/Matches.h"

int main(int argc, char** argv) {
  // The program name, three matrix files and four integers make 8; any other number exits with 2,
  // a file or geometry error with 1.
  if (argc != 8) return 2;
  tessaly::ProjectionMatrix P[3];
  for (int k = 0; k < 3; ++k) {
    const auto camera = tessaly::ReadProjectionMatrixFile(argv[1 + k]);
    // The comma operator prints the message first and then yields 1 as the exit code.
    if (!camera.Ok()) return std::fprintf(stderr, "%s\n", camera.error.c_str()), 1;
    P[k] = camera.value;
  }
  const auto geometry = tessaly::DeriveGeometry(P[0], P[1], P[2]);
  if (!geometry.Ok()) return std::fprintf(stderr, "%s\n", geometry.error.c_str()), 1;
  // TransferPoint receives only coordinates, so both the matrix and the tensor are set before it
  // is called.
  tessaly::Matches matches;
  matches.SetFundamentalMatrix(geometry.value.F.data());
  matches.SetTrifocalTensor(geometry.value.T.data());
  int out[2];
  matches.TransferPoint(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), out);
  std::printf("%d %d\n", out[0], out[1]);
  return 0;
}
