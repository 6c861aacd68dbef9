// OpenCV's codec module and its many dependencies are loaded only for the image formats read and written
// without it: not at all for a run on PNG, JPEG, TIFF or BMP images, pictures included, and then through
// our libtessaly-codecs.so (imaging/CodecEntryPoints.h). The dynamic loader's own record of the files
// it opens tells.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestData.h"

namespace tessaly {
namespace {

using test::TempDir;

// The shared objects the loader opened while tessaly-cli ran the given call (LD_DEBUG=files, written
// to files of the loader's own, since stderr is silenced while images decode).
std::string LoadedFiles(const std::vector<std::string>& args, int* exitCode) {
  TempDir record;
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", record.File("ld").c_str(), 1);
  *exitCode = test::RunCli(args).exitCode;
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  std::string files;
  for (const auto& entry : std::filesystem::directory_iterator(record.Path())) files += test::ReadText(entry.path());
  return files;
}

TEST(CodecLibraryLoading, APngRunNeverLoadsTheCodecModule) {
  TempDir dir;
  const std::string sample = std::string(TESSALY_SOURCE_DIR) + "/data/sample/";
  int exitCode = -1;
  const std::string png = LoadedFiles({"run", "--image1", sample + "image1.png", "--image2", sample + "image2.png",
                                       "--image3", sample + "image3.png", "--cameras", sample + "P1.P",
                                       sample + "P2.P", sample + "P3.P", "--out", dir.File("png")},
                                      &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(png.find("libpng16"), std::string::npos) << "no record of the loader";
  EXPECT_EQ(png.find("libopencv_imgcodecs"), std::string::npos);
  EXPECT_EQ(png.find("libtessaly-codecs"), std::string::npos);
  EXPECT_TRUE(test::FileExists(dir.File("png/matches-1-2.png")));  // the pictures were written too

  // A BMP image is read without it too; an ASCII PGM is the module's: the record shows it loaded, through ours.
  const std::string bmp = dir.File("image.bmp");
  test::SaveGray(test::MakeTexture(80, 60, 3), bmp);
  const std::string bitmap = LoadedFiles({"detect", "--image1", bmp, "--image2", sample + "image2.png", "--out1",
                                          dir.File("1.corners"), "--out2", dir.File("2.corners")},
                                         &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(bitmap.find("libopencv_imgcodecs"), std::string::npos);
  const GrayImage texture = test::MakeTexture(80, 60, 3);
  std::string ascii = "P2\n80 60\n255\n";
  for (int y = 0; y < texture.Height(); ++y) {
    for (int x = 0; x < texture.Width(); ++x) ascii += std::to_string(texture.Row(y)[x]) + (x + 1 < 80 ? " " : "\n");
  }
  const std::string pgm = dir.File("image.pgm");
  test::WriteText(pgm, ascii);
  const std::string other = LoadedFiles({"detect", "--image1", pgm, "--image2", sample + "image2.png", "--out1",
                                         dir.File("1.corners"), "--out2", dir.File("2.corners")},
                                        &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(other.find("libopencv_imgcodecs"), std::string::npos);
  EXPECT_NE(other.find("libtessaly-codecs"), std::string::npos);
}

TEST(CodecLibraryLoading, ATiffImageIsReadWithLibtiffAlone) {
  TempDir dir;
  const std::string tif = dir.File("image.tif"), png = dir.File("image.png");
  test::SaveGray(test::MakeTexture(80, 60, 3), tif);
  test::SaveGray(test::MakeTexture(80, 60, 4), png);
  int exitCode = -1;
  const std::string files = LoadedFiles({"detect", "--image1", tif, "--image2", png, "--out1", dir.File("1.corners"),
                                         "--out2", dir.File("2.corners")},
                                        &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(files.find("libtiff"), std::string::npos) << "no record of the loader";
  EXPECT_EQ(files.find("libopencv_imgcodecs"), std::string::npos);
  // Without a TIFF, libtiff is not loaded either.
  const std::string none = LoadedFiles({"detect", "--image1", png, "--image2", png, "--out1", dir.File("1.corners"),
                                        "--out2", dir.File("2.corners")},
                                       &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(none.find("libtiff"), std::string::npos);
}

TEST(CodecLibraryLoading, APngCutShortIsRefusedWithoutTheCodecModule) {
  // libpng refuses a PNG at its missing data, but the module's decoder would first take as much memory
  // as the cut chunk claims: here 1.9 GB for a file of a few hundred bytes.
  TempDir dir;
  const std::string whole = dir.File("whole.png");
  test::SaveGray(test::MakeTexture(16, 12, 3), whole);
  const std::string bytes = test::ReadText(whole);
  const std::string cut = dir.File("cut.png");
  test::WriteText(cut, bytes.substr(0, bytes.size() - 12) + "ree%tEXtdate" + bytes.substr(bytes.size() - 12));
  int exitCode = -1;
  const std::string files =
      LoadedFiles({"detect", "--image1", cut, "--image2", whole, "--out1", dir.File("1.corners"), "--out2",
                   dir.File("2.corners")},
                  &exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(files.find("libopencv_imgcodecs"), std::string::npos);
  const test::CliResult result = test::RunCli({"detect", "--image1", cut, "--image2", whole, "--out1",
                                               dir.File("1.corners"), "--out2", dir.File("2.corners")});
  EXPECT_EQ(result.err, "tessaly-cli detect: " + cut + ": the PNG data cannot be decoded (the file is cut short)\n");
}

}  // namespace
}  // namespace tessaly
