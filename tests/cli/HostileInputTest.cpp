// Hostile input through the command line: files that are no image this tool reads, an image bomb, a
// cut JPEG, too little memory, an endless argument and a folder given as the output file. Each ends in
// one clear line and exit code 1 or 2, never an abort.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "support/TestData.h"

namespace tessaly {
namespace {

using test::CliResult;
using test::RunCli;
using test::TempDir;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    m_image = m_dir.File("image.png");
    test::SaveGray(test::MakeTexture(160, 120, 3), m_image);
  }
  std::vector<std::string> Detect(const std::string& image1, std::vector<std::string> more = {}) const {
    std::vector<std::string> call = {"detect", "--image1", image1, "--image2", m_image, "--out1", m_dir.File("1.corners"),
                                     "--out2", m_dir.File("2.corners")};
    call.insert(call.end(), more.begin(), more.end());
    return call;
  }
  TempDir m_dir;
  std::string m_image;
};

TEST_F(HostileInput, OnlyTheImageFormatsOfTheToolReachTheDecoders) {
  // 128 zero bytes and "DICM": the signature of a format whose decoder aborts on this file.
  WriteBytes(m_dir.File("dicom.png"), std::string(128, '\0') + "DICM");
  WriteBytes(m_dir.File("text.png"), "P9 not an image");
  for (const char* name : {"dicom.png", "text.png"}) {
    const CliResult run = RunCli(Detect(m_dir.File(name)));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "tessaly-cli detect: " + m_dir.File(name) +
                           ": not an image format this tool reads (it reads BMP, PNG, JPEG, PNM and TIFF)\n");
  }
  // An image that cannot be opened says why, as the text readers do.
  const CliResult missing = RunCli(Detect(m_dir.File("missing.png")));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Contains(missing.err, "missing.png: cannot open the file (No such file or directory)")) << missing.err;
}

TEST_F(HostileInput, AnImageAboveTheLimitIsRefusedFromItsHeader) {
  WriteBytes(m_dir.File("bomb.png"), test::PngHeaderOnly(20000, 20000));
  const CliResult bomb = RunCli(Detect(m_dir.File("bomb.png")));
  EXPECT_EQ(bomb.exitCode, 1) << bomb.err;
  EXPECT_TRUE(Contains(bomb.err, "bomb.png: 20000 x 20000 pixels (400.0 megapixels) is above the limit of 100 "
                                 "megapixels; this run would need about "))
      << bomb.err;
  EXPECT_TRUE(Contains(bomb.err, " GB of memory. Give --max-megapixels 400 or more to go ahead.")) << bomb.err;
  EXPECT_EQ(Lines(bomb.err), 1);

  // A 50-megapixel camera image passes the default; this one then fails as the empty file it is.
  WriteBytes(m_dir.File("camera.png"), test::PngHeaderOnly(8200, 6100));
  const CliResult camera = RunCli(Detect(m_dir.File("camera.png")));
  EXPECT_EQ(camera.exitCode, 1);
  EXPECT_TRUE(Contains(camera.err, "camera.png: the PNG data cannot be decoded")) << camera.err;
  // And the limit is the user's to set.
  const CliResult lowered = RunCli(Detect(m_image, {"--max-megapixels", "0.01"}));
  EXPECT_EQ(lowered.exitCode, 1);
  EXPECT_TRUE(Contains(lowered.err, "image.png: 160 x 120 pixels (0.0 megapixels) is above the limit of 0.01")) << lowered.err;
}

TEST_F(HostileInput, ACutJpegIsReadWithOneWarningOfOurs) {
  const std::string full = m_dir.File("full.jpg"), cut = m_dir.File("cut.jpg");
  cv::imwrite(full, test::MakeTexture(320, 240, 5).View());
  const std::string bytes = test::ReadText(full);
  WriteBytes(cut, bytes.substr(0, bytes.size() * 6 / 10));
  // Every corner of the small image 2, so that no warning about too few points joins the output.
  const std::vector<std::string> allCorners = {"--harris-threshold2", "0"};
  const CliResult whole = RunCli(Detect(full, allCorners));
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  const CliResult run = RunCli(Detect(cut, allCorners));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The decoder's own "Premature end of JPEG file" is not shown.
  EXPECT_EQ(run.err, "tessaly-cli: warning: " + cut +
                         ": the JPEG file is cut short; the missing part of the image is filled in\n");
}

TEST_F(HostileInput, OutOfMemoryNamesTheStepAndTheImage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
  // Large enough that two of them and the detection's strips cannot be had within the limit: a gray PNG
  // is read without a colour copy, and detection works in strips. Whichever step runs out is named.
  const std::string big = m_dir.File("big.png");
  cv::imwrite(big, cv::Mat(8000, 12000, CV_8UC1, cv::Scalar(90)));
  const std::string err = m_dir.File("err");
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{250u << 20, 250u << 20};
    setrlimit(RLIMIT_AS, &limit);
    if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(127);
    std::string program = TESSALY_CLI;
    std::vector<std::string> args = Detect(big);
    args[4] = big;  // image 2 as large
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string message = test::ReadText(err);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << message;
  EXPECT_EQ(WEXITSTATUS(status), 1) << message;
  EXPECT_EQ(message.rfind("tessaly-cli detect: ", 0), 0u) << message;
  EXPECT_TRUE(Contains(message, "out of memory ")) << message;
  EXPECT_TRUE(Contains(message, "12000 x 8000")) << message;
  EXPECT_EQ(Lines(message), 1) << message;
}

TEST_F(HostileInput, MessagesCutEndlessArgumentsAndNameAFolderGivenAsAFile) {
  const std::string endless(100000, 'x');
  const CliResult method = RunCli(Detect(m_image, {"--method", endless}));
  EXPECT_EQ(method.exitCode, 2);
  EXPECT_LT(method.err.size(), 1000u) << method.err.substr(0, 200);
  EXPECT_TRUE(Contains(method.err, "characters left out")) << method.err;
  const CliResult path = RunCli(Detect(m_dir.File(endless)));
  EXPECT_EQ(path.exitCode, 1);
  EXPECT_LT(path.err.size(), 1000u) << path.err.substr(0, 200);
  EXPECT_TRUE(Contains(path.err, "(File name too long)")) << path.err;

  test::WriteText(m_dir.File("m.matches"), "1 2 3 4 5 6\n");
  const CliResult folder = RunCli({"filter", "--matches", m_dir.File("m.matches"), "--out", "."});
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_EQ(folder.err, "tessaly-cli filter: .: is a folder; give the name of a file\n");
}

}  // namespace
}  // namespace tessaly
