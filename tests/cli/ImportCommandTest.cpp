// 'import' reads COLMAP's sparse models, text and binary, back into camera matrices and a sequence list.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

std::string Sample(const std::string& name) { return std::string(TESSALY_SOURCE_DIR) + "/data/sample/" + name; }

// Reading stops at the first text that is no number, so a damaged file gives a shorter list, which
// the check for 12 values then catches.
std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// P up to its scale and sign: divided by the signed value of its largest element.
std::vector<double> Normalised(std::vector<double> P) {
  double largest = 0;
  // The comparison is by size but the signed value is kept, so P and -P end up equal: 2 -4 1 and
  // -2 4 -1 both become -0.5 1 -0.25. With equal sizes the first one wins. At least one element
  // must differ from zero.
  for (double v : P) largest = std::fabs(v) > std::fabs(largest) ? v : largest;
  for (double& v : P) v /= largest;
  return P;
}

// COLMAP's binary model of the given text cameras (PINHOLE only) and images, as COLMAP writes it.
struct BinaryModel {
  // The complete contents of cameras.bin and images.bin; they are strings of bytes and may hold
  // zeros anywhere.
  std::string cameras, images;
  template <typename T>
  static void Put(std::string& bytes, T value) {
    // Copies the value in the machine's own byte order, which matches COLMAP's little-endian files
    // on a little-endian machine. Values go in one at a time, so no struct padding gets between
    // them. The callers name T explicitly because it decides how many bytes the field takes.
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
  }
};

// Splits both texts into rows of fields, then writes a count followed by the records for each
// file. Rows are indexed without a check, so a camera needs 8 fields and an image 10.
BinaryModel ToBinary(const std::string& camerasText, const std::string& imagesText) {
  BinaryModel model;
  std::vector<std::vector<std::string>> cameras, images;
  for (const auto& [text, rows] : {std::pair{&camerasText, &cameras}, std::pair{&imagesText, &images}}) {
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
      // Skipping blank lines also removes the empty line of 2-D points after an image. A points
      // line with content would be taken for another image, so the texts given here must have
      // none.
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      rows->emplace_back();
      for (std::string field; fields >> field;) rows->back().push_back(field);
    }
  }
  BinaryModel::Put<std::uint64_t>(model.cameras, cameras.size());
  for (const auto& c : cameras) {
    // Fields are id, model, width, height and the four parameters. The model name in c[1] is not
    // looked at: any camera is written as PINHOLE.
    BinaryModel::Put<std::uint32_t>(model.cameras, static_cast<std::uint32_t>(std::stoul(c[0])));
    BinaryModel::Put<std::int32_t>(model.cameras, 1);  // PINHOLE
    BinaryModel::Put<std::uint64_t>(model.cameras, std::stoull(c[2]));
    BinaryModel::Put<std::uint64_t>(model.cameras, std::stoull(c[3]));
    for (size_t i = 4; i < 8; ++i) BinaryModel::Put<double>(model.cameras, std::stod(c[i]));
  }
  BinaryModel::Put<std::uint64_t>(model.images, images.size());
  for (const auto& image : images) {
    BinaryModel::Put<std::uint32_t>(model.images, static_cast<std::uint32_t>(std::stoul(image[0])));
    // The rotation quaternion, w first, and then the translation: seven numbers in all.
    for (size_t i = 1; i < 8; ++i) BinaryModel::Put<double>(model.images, std::stod(image[i]));
    BinaryModel::Put<std::uint32_t>(model.images, static_cast<std::uint32_t>(std::stoul(image[8])));
    // The name ends with a zero byte in the binary file. It is built as a string of length 1,
    // since appending the literal "\0" would add nothing.
    model.images += image[9] + std::string(1, '\0');
    // The text has no points, but two are made up here so that the reader has to step over 48
    // bytes to find the next image.
    BinaryModel::Put<std::uint64_t>(model.images, 2);  // two 2-D points, skipped by the reader
    for (int i = 0; i < 2; ++i) {
      BinaryModel::Put<double>(model.images, 10.5);
      BinaryModel::Put<double>(model.images, 20.5);
      // The id of the 3-D point; -1 sets all bits, COLMAP's mark for a 2-D point that belongs to
      // none.
      BinaryModel::Put<std::int64_t>(model.images, -1);
    }
  }
  return model;
}

// The sample's run exported to COLMAP (its cameras are pinholes) and imported back gives its cameras,
// from the text model and from the same model in binary.
TEST(ImportCommand, ColmapModelsGiveBackTheCamerasTheyWereMadeFrom) {
  // Each step feeds the next: run writes the result folder, export turns it into a COLMAP model,
  // import reads that model, and tracks finally runs on the imported list.
  TempDir dir;
  ASSERT_EQ(RunCli({"run", "--image1", Sample("image1.png"), "--image2", Sample("image2.png"), "--image3",
                    Sample("image3.png"), "--cameras", Sample("P1.P"), Sample("P2.P"), Sample("P3.P"), "--out",
                    dir.File("run"), "--no-pictures"})
                .exitCode,
            0);
  ASSERT_EQ(RunCli({"export", "--format", "colmap", "--from", dir.File("run"), "--out", dir.File("colmap")}).exitCode, 0);
  const std::string sparse = dir.File("colmap/sparse");
  const test::CliResult text = RunCli({"import", "--format", "colmap", "--from", sparse, "--images",
                                       std::string(TESSALY_SOURCE_DIR) + "/data/sample", "--out", dir.File("text")});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Imported 3 images"), std::string::npos) << text.out;
  EXPECT_TRUE(text.err.empty()) << text.err;

  const std::string list = test::ReadText(dir.File("text/sequence.txt"));
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "image" + std::to_string(k) + ".png";
    // The list names the image by its absolute path but the camera file relative to the list's own
    // folder.
    const std::string line = std::filesystem::absolute(Sample(name)).lexically_normal().string() + " cameras/" + name + ".P\n";
    EXPECT_NE(list.find(line), std::string::npos) << list;
    // A camera matrix means the same at any scale, and the imported one is put together anew from
    // COLMAP's parameters. Both are normalised first, so the tolerance of 1e-12 is relative to the
    // largest element.
    const std::vector<double> imported = Normalised(Numbers(test::ReadText(dir.File("text/cameras/" + name + ".P"))));
    const std::vector<double> original = Normalised(Numbers(test::ReadText(Sample("P" + std::to_string(k) + ".P"))));
    ASSERT_EQ(imported.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(imported[i], original[i], 1e-12) << name << " " << i;
  }
  EXPECT_LT(list.find("image1.png"), list.find("image2.png"));

  // The same model in COLMAP's binary files, which are read where both are present.
  const BinaryModel binary = ToBinary(test::ReadText(sparse + "/cameras.txt"), test::ReadText(sparse + "/images.txt"));
  // The binary files go beside the text files in the same folder, so this run also shows which of
  // the two is preferred.
  test::WriteText(sparse + "/cameras.bin", binary.cameras);
  test::WriteText(sparse + "/images.bin", binary.images);
  const test::CliResult fromBinary = RunCli({"import", "--format", "colmap", "--from", sparse, "--images",
                                             std::string(TESSALY_SOURCE_DIR) + "/data/sample", "--out", dir.File("binary")});
  ASSERT_EQ(fromBinary.exitCode, 0) << fromBinary.err;
  // Without this check the comparison below would pass as well if the text model had been read
  // again.
  EXPECT_NE(fromBinary.out.find("binary model"), std::string::npos) << fromBinary.out;
  for (const char* name : {"image1.png.P", "image2.png.P", "image3.png.P"}) {
    // The files must agree to the character: ToBinary parses the same decimals into doubles, so
    // nothing is lost between the two models.
    EXPECT_EQ(test::ReadText(dir.File("binary/cameras/") + name), test::ReadText(dir.File("text/cameras/") + name));
  }

  // The list runs as it is.
  const test::CliResult tracks = RunCli({"tracks", "--list", dir.File("text/sequence.txt"), "--out", dir.File("tracks")});
  ASSERT_EQ(tracks.exitCode, 0) << tracks.err;
  EXPECT_NE(tracks.out.find("Tracks: "), std::string::npos);
}

TEST(ImportCommand, RefusesWhatNoCameraMatrixHoldsAndWritesNothingThen) {
  TempDir dir;
  // Image 1 with the identity rotation 1 0 0 0, translation 0 0 5, camera 1 and its name, then the
  // empty line for its 2-D points.
  const std::string image = "1 1 0 0 0 0 0 5 1 a.png\n\n";
  // Each case pairs a cameras.txt with an images.txt that are well formed except for one thing,
  // and a part of the message that has to name it. In the overflow cases the inputs are finite,
  // but 700 * 1e308 and 1e308 * 2 both exceed the largest double, about 1.8e308. The zero rotation
  // has a quaternion of length 0, which cannot be normalised.
  const struct Case {
    const char* what;
    std::string cameras, images;
    std::string message;
  } cases[] = {
      {"distortion", "1 SIMPLE_RADIAL 640 480 700 320 240 0.01\n", image, "image_undistorter"},
      {"fisheye", "1 OPENCV_FISHEYE 640 480 700 700 320 240 0 0 0 0\n", image, "fisheye"},
      {"unknown model", "1 WIDE 640 480 700\n", image, "camera model WIDE"},
      {"too few parameters", "1 PINHOLE 640 480 700 700 320\n", image, "takes 4 parameters, not 3"},
      {"image of no camera", "1 PINHOLE 640 480 700 700 320 240\n", "1 1 0 0 0 0 0 5 2 a.png\n\n", "camera 2"},
      {"no image", "1 PINHOLE 640 480 700 700 320 240\n", "", "no registered image"},
      {"a name with a blank", "1 PINHOLE 640 480 700 700 320 240\n", "1 1 0 0 0 0 0 5 1 a b.png\n\n", "not an image"},
      {"zero rotation", "1 PINHOLE 640 480 700 700 320 240\n", "1 0 0 0 0 0 0 5 1 a.png\n\n", "zero rotation"},
      // Names are paths into --images and nothing else.
      {"a name up and out", "1 PINHOLE 640 480 700 700 320 240\n", "1 1 0 0 0 0 0 5 1 ../../../../etc/passwd\n\n",
       "'../../../../etc/passwd', which leaves the images folder"},
      {"an absolute name", "1 PINHOLE 640 480 700 700 320 240\n", "1 1 0 0 0 0 0 5 1 /etc/shadow\n\n",
       "'/etc/shadow', which leaves the images folder"},
      {"one name twice", "1 PINHOLE 640 480 700 700 320 240\n", image + "2 1 0 0 0 0 0 5 1 a.png\n\n",
       "image 2 has the name 'a.png' of an image before it"},
      // Finite numbers whose camera matrix is not.
      {"a huge translation", "1 PINHOLE 640 480 700 700 320 240\n", "1 1 0 0 0 1e308 0 1 1 a.png\n\n", "overflows"},
      {"a huge focal length", "1 SIMPLE_PINHOLE 640 480 1e308 320 240\n", "1 1 0 0 0 2 0 1 1 a.png\n\n", "overflows"},
      // Without the line of 2-D points after each image, every second image would be taken for one.
      {"no points lines", "1 PINHOLE 640 480 700 700 320 240\n",
       "1 1 0 0 0 0 0 5 1 a.png\n2 1 0 0 0 0 0 5 1 b.png\n3 1 0 0 0 0 0 5 1 c.png\n",
       "line 3: not the 2-D points of the image on line 2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets fresh folders, so a refusal cannot come from an earlier import and a list
    // found there could only be its own. The number goes up in the second name, after both have
    // used it.
    const std::string model = dir.File("model" + std::to_string(n)), out = dir.File("out" + std::to_string(n++));
    std::filesystem::create_directories(model);
    test::WriteText(model + "/cameras.txt", "# cameras\n" + c.cameras);
    test::WriteText(model + "/images.txt", "# images\n" + c.images);
    const test::CliResult result =
        RunCli({"import", "--format", "colmap", "--from", model, "--images", dir.Path(), "--out", out});
    EXPECT_EQ(result.exitCode, 1) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    EXPECT_FALSE(test::FileExists(out + "/sequence.txt")) << c.what;
  }

  // A binary file whose counts claim more than it holds.
  const std::string cut = dir.File("cut");
  std::filesystem::create_directories(cut);
  BinaryModel binary = ToBinary("1 PINHOLE 640 480 700 700 320 240\n", image);
  // The file starts with the 64-bit count, lowest byte first, so changing this one byte turns 1
  // into 5.
  binary.images[0] = 5;  // five images, one written
  test::WriteText(cut + "/cameras.bin", binary.cameras);
  test::WriteText(cut + "/images.bin", binary.images);
  const test::CliResult cutShort = RunCli({"import", "--format", "colmap", "--from", cut, "--images", dir.Path(), "--out", dir.File("o")});
  EXPECT_EQ(cutShort.exitCode, 1);
  EXPECT_NE(cutShort.err.find("images.bin: 5 images, more than the file holds"), std::string::npos) << cutShort.err;

  // One whose count claims fewer images than it holds: the rest would be lost without a word.
  binary = ToBinary("1 PINHOLE 640 480 700 700 320 240\n", image + "2 1 0 0 0 0 0 5 1 b.png\n\n");
  // The count goes from 2 to 1 while both records stay in the file. The cameras.bin written above
  // is used again.
  binary.images[0] = 1;
  test::WriteText(cut + "/images.bin", binary.images);
  const test::CliResult countShort = RunCli({"import", "--format", "colmap", "--from", cut, "--images", dir.Path(), "--out", dir.File("o")});
  EXPECT_EQ(countShort.exitCode, 1);
  // The 126 bytes are the whole second record: 4 for the id, 56 for seven doubles, 4 for the
  // camera id, 6 for "b.png" with its zero byte, 8 for the point count and 48 for two points.
  EXPECT_NE(countShort.err.find("images.bin: 126 bytes after the 1 images its count announces"), std::string::npos)
      << countShort.err;
  // Both damaged models were sent to this folder, so the check covers the two runs.
  EXPECT_FALSE(test::FileExists(dir.File("o/sequence.txt")));

  // An earlier import is kept unless --overwrite is given; images not in the folder are warned of.
  const std::string good = dir.File("good");
  std::filesystem::create_directories(good);
  test::WriteText(good + "/cameras.txt", "1 PINHOLE 640 480 700 700 320 240\n");
  test::WriteText(good + "/images.txt", image);
  const std::vector<std::string> call = {"import", "--format", "colmap", "--from", good, "--images", dir.Path(), "--out", dir.File("g")};
  const test::CliResult first = RunCli(call);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // No a.png exists in the folder, yet the import succeeds: a missing image is only a warning,
  // unlike a name that leaves the folder.
  EXPECT_NE(first.err.find("warning: 1 of the 1 images are not in"), std::string::npos) << first.err;
  // The same call again fails just because the first one filled the output folder; with
  // --overwrite it passes.
  EXPECT_EQ(RunCli(call).exitCode, 1);
  std::vector<std::string> again = call;
  again.push_back("--overwrite");
  EXPECT_EQ(RunCli(again).exitCode, 0);
  // An unknown format is a wrong call and gives 2, where the refused models above give 1.
  EXPECT_EQ(RunCli({"import", "--format", "bundler", "--from", good, "--images", dir.Path(), "--out", dir.File("h")}).exitCode, 2);
}

// COLMAP's ids are unsigned 32-bit numbers: the largest is an id like any other.
TEST(ImportCommand, TakesTheLargestCameraIdOfABinaryModel) {
  TempDir dir;
  // 4294967295 is 2^32 - 1. A reader that kept ids in a signed 32-bit number, or used this value
  // to mean "no camera", would not find the camera of the image.
  const BinaryModel binary = ToBinary("4294967295 PINHOLE 640 480 700 700 320 240\n", "1 1 0 0 0 0 0 5 4294967295 a.png\n");
  std::filesystem::create_directories(dir.File("model"));
  test::WriteText(dir.File("model/cameras.bin"), binary.cameras);
  test::WriteText(dir.File("model/images.bin"), binary.images);
  const test::CliResult result =
      RunCli({"import", "--format", "colmap", "--from", dir.File("model"), "--images", dir.Path(), "--out", dir.File("out")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(test::FileExists(dir.File("out/cameras/a.png.P")));
}

// Names the system cannot look up, or that would drive the terminal, get a plain message.
TEST(ImportCommand, SaysPlainlyWhatIsWrongWithAnImageName) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("model"));
  test::WriteText(dir.File("model/cameras.txt"), "1 PINHOLE 640 480 700 700 320 240\n");
  // The three imports share this call and its output folder, so their order matters: the first
  // fails, the second fills the folder, and the third therefore needs --overwrite.
  const std::vector<std::string> call = {"import", "--format", "colmap", "--from", dir.File("model"), "--images",
                                         dir.Path(), "--out", dir.File("out")};

  // The name has 304 characters, above the usual limit of 255 for one file name, so even asking
  // whether the file exists fails.
  test::WriteText(dir.File("model/images.txt"), "1 1 0 0 0 0 0 5 1 " + std::string(300, 'x') + ".png\n\n");
  const test::CliResult tooLong = RunCli(call);
  EXPECT_EQ(tooLong.exitCode, 1);
  EXPECT_NE(tooLong.err.find("cannot look for the image (File name too long)"), std::string::npos) << tooLong.err;
  // This is how the text of a std::filesystem exception begins; the user should get the tool's own
  // message in its place.
  EXPECT_EQ(tooLong.err.find("filesystem error"), std::string::npos) << tooLong.err;

  // Folders that each fit the file-name limit, but not once joined into the camera file's name.
  const std::string part(200, 'y');
  test::WriteText(dir.File("model/images.txt"), "1 1 0 0 0 0 0 5 1 " + part + "/" + part + "/a.png\n\n");
  const test::CliResult deep = RunCli(call);
  EXPECT_EQ(deep.exitCode, 0) << deep.err;
  const std::string list = test::ReadText(dir.File("out/sequence.txt"));
  // The camera file's name is the image path with "_" for "/", cut to its last 200 characters,
  // plus ".P". Here "_a.png" takes 6 of them, which leaves 194 of the y's. The leading " cameras/"
  // in the search makes sure that no more than those are there.
  EXPECT_NE(list.find(" cameras/" + part.substr(0, 194) + "_a.png.P\n"), std::string::npos) << list;

  // The name holds real escape sequences: ESC [2J clears a terminal and ESC ]0; up to the BEL
  // character sets its title.
  test::WriteText(dir.File("model/images.txt"), "1 1 0 0 0 0 0 5 1 \x1b[2J\x1b]0;owned\x07.png\n\n");
  std::vector<std::string> again = call;
  again.push_back("--overwrite");
  const test::CliResult control = RunCli(again);
  EXPECT_EQ(control.exitCode, 0) << control.err;
  EXPECT_EQ(control.err.find('\x1b'), std::string::npos) << control.err;
  // The control characters have to appear spelled out, as a backslash, an x and two hex digits, so
  // the name stays readable without acting on the terminal.
  EXPECT_NE(control.err.find("\\x1b[2J\\x1b]0;owned\\x07.png"), std::string::npos) << control.err;
}

}  // namespace
}  // namespace tessaly
