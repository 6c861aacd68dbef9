// The benchmark's .camera files (K, a zero line, R camera-to-world, the centre, the image size) stand
// wherever a camera matrix file does: a run on them gives the records of the same cameras as .P files,
// and a camera of another image size is refused naming both sizes.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "evaluation/CameraDecomposition.h"
#include "files/GeometryFiles.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The .camera text of a camera matrix, for an image of width x height.
std::string CameraText(const ProjectionMatrix& P, int width, int height) {
  const std::optional<DecomposedCamera> camera = DecomposeCamera(P);
  EXPECT_TRUE(camera);
  const CameraIntrinsics& K = camera->K;
  const std::array<double, 9>& R = camera->R;  // world to camera
  std::string text = Number(K.fx) + " " + Number(K.skew) + " " + Number(K.cx) + "\n0 " + Number(K.fy) + " " +
                     Number(K.cy) + "\n0 0 1\n0 0 0\n";
  for (int i = 0; i < 3; ++i) {  // R transposed: camera to world
    text += Number(R[static_cast<size_t>(i)]) + " " + Number(R[static_cast<size_t>(3 + i)]) + " " +
            Number(R[static_cast<size_t>(6 + i)]) + "\n";
  }
  for (int i = 0; i < 3; ++i) {  // the centre, -R^T t
    const double c = -(R[static_cast<size_t>(i)] * camera->t[0] + R[static_cast<size_t>(3 + i)] * camera->t[1] +
                       R[static_cast<size_t>(6 + i)] * camera->t[2]);
    text += Number(c) + (i < 2 ? " " : "\n");
  }
  return text + std::to_string(width) + " " + std::to_string(height) + "\n";
}

TEST(CameraFile, ARunOnCameraFilesGivesTheRecordsOfTheMatrixFiles) {
  TempDir dir;
  ASSERT_EQ(RunCli({"synth", "--out", dir.Path(), "--width", "320", "--height", "240"}).exitCode, 0);
  std::vector<std::string> images, matrices, cameras, wrongSize;
  for (int k = 1; k <= 3; ++k) {
    const std::string n = std::to_string(k);
    images.push_back(dir.File("image" + n + ".png"));
    matrices.push_back(dir.File("P" + n + ".P"));
    const FileResult<ProjectionMatrix> P = ReadProjectionMatrixFile(matrices.back());
    ASSERT_TRUE(P.Ok()) << P.error;
    cameras.push_back(dir.File("view" + n + ".camera"));
    test::WriteText(cameras.back(), CameraText(P.value, 320, 240));
    const FileResult<CameraFile> read = ReadCameraFile(cameras.back());
    ASSERT_TRUE(read.Ok() && read.value.imageSize) << read.error;
    EXPECT_EQ(*read.value.imageSize, (std::array<int, 2>{320, 240}));
    wrongSize.push_back(dir.File("wrong" + n + ".camera"));
    test::WriteText(wrongSize.back(), CameraText(P.value, 640, 480));
  }
  auto run = [&](const std::vector<std::string>& cameraFiles, const std::string& out) {
    std::vector<std::string> call = {"run", "--image1", images[0], "--image2", images[1], "--image3", images[2],
                                     "--no-pictures", "--out", dir.File(out), "--cameras"};
    call.insert(call.end(), cameraFiles.begin(), cameraFiles.end());
    return RunCli(call);
  };
  const test::CliResult fromMatrices = run(matrices, "p"), fromCameras = run(cameras, "c");
  ASSERT_EQ(fromMatrices.exitCode, 0) << fromMatrices.err;
  ASSERT_EQ(fromCameras.exitCode, 0) << fromCameras.err;
  const std::string matches = test::ReadText(dir.File("p/matches.matches"));
  EXPECT_GT(matches.size(), 100u);
  EXPECT_EQ(test::ReadText(dir.File("c/matches.matches")), matches);

  const test::CliResult wrong = run({cameras[0], wrongSize[1], cameras[2]}, "w");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find(wrongSize[1] + ": a camera of a 640 x 480 image, but " + images[1] + " is 320 x 240 pixels"),
            std::string::npos)
      << wrong.err;
}

TEST(CameraFile, OnlyTheBenchmarkLayoutIsReadAsACamera) {
  TempDir dir;
  const std::string K = "1000 0 320\n0 1000 240\n0 0 1\n", R = "1 0 0\n0 1 0\n0 0 1\n", C = "0 0 -10\n";
  const struct {
    const char* name;
    std::string text;
    bool camera;
  } cases[] = {
      {"the layout", K + "0 0 0\n" + R + C + "640 480\n", true},
      {"a matrix with more numbers after it", "1 2 3 4\n5 6 7 8\n9 10 11 12\n" + std::string(14, '1') + "\n", false},
      {"no zero line", K + "0 0 0.1\n" + R + C + "640 480\n", false},
      {"R no rotation", K + "0 0 0\n" + "1 0 0\n0 2 0\n0 0 1\n" + C + "640 480\n", false},
      {"no whole size", K + "0 0 0\n" + R + C + "640.5 480\n", false},
  };
  for (const auto& c : cases) {
    test::WriteText(dir.File("x"), c.text);
    const FileResult<CameraFile> read = ReadCameraFile(dir.File("x"));
    ASSERT_TRUE(read.Ok()) << c.name << ": " << read.error;
    EXPECT_EQ(read.value.imageSize.has_value(), c.camera) << c.name;
  }
  // K [R^T | -R^T C] of the layout: the centre (0, 0, -10) lies 10 in front of the camera's plane.
  test::WriteText(dir.File("x"), K + "0 0 0\n" + R + C + "640 480\n");
  const ProjectionMatrix expected = {1000, 0, 320, 3200, 0, 1000, 240, 2400, 0, 0, 1, 10};
  EXPECT_EQ(ReadCameraFile(dir.File("x")).value.P, expected);
}

}  // namespace
}  // namespace tessaly
