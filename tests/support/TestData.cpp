/*
 * Gives tests throwaway folders, byte-exact text files, generated pictures and a run of the
 * command-line program. Randomness comes from a generator or seed the caller supplies, so a test
 * can repeat its input. The program run builds on the other helpers: its output goes into a
 * temporary folder and is read back before that folder is removed.
 */
#include "support/TestData.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tessaly::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern's own buffer, so pattern holds the real name
  // afterwards.
  if (!mkdtemp(pattern.data())) std::abort();
  m_path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string NumberText(const float* values, int count) {
  std::string text;
  char number[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(number, sizeof number, "%.9g%c", values[i], i % 3 == 2 ? '\n' : ' ');
    text += number;
  }
  return text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A missing or empty file gives an empty string.
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

GrayImage RandomImage(int width, int height, std::mt19937& random) {
  GrayImage image(width, height);
  std::uniform_int_distribution<int> level(0, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.At(x, y) = static_cast<std::uint8_t>(level(random));
  }
  return image;
}

GrayImage MakeTexture(int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  cv::Mat canvas(height, width, CV_8U, cv::Scalar(128));
  std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1), size(3, 25), level(0, 255);
  // 160 by 120 pixels give 32 shapes; 40 by 30 would give 2, so the minimum of 8 applies.
  const int shapes = std::max(8, width * height / 600);
  for (int i = 0; i < shapes; ++i) {
    const cv::Point corner(px(random), py(random));
    const cv::Point other = corner + cv::Point(size(random), size(random));
    if (i % 3 == 0) {
      cv::circle(canvas, corner, size(random) / 2, cv::Scalar(level(random)), cv::FILLED);
    } else {
      cv::rectangle(canvas, corner, other, cv::Scalar(level(random)), cv::FILLED);
    }
  }
  cv::GaussianBlur(canvas, canvas, cv::Size(3, 3), 0.8);
  GrayImage image(width, height);
  // copyTo keeps a destination of matching size and type, so the pixels land in the image behind
  // the view.
  cv::Mat view = image.View();
  canvas.copyTo(view);
  return image;
}

void SaveGray(const GrayImage& image, const std::string& path) { cv::imwrite(path, image.View()); }

std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  auto big = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The explicit length 5 keeps the zero bytes, which would otherwise end the literal. Width,
  // height and these make the 13 bytes announced below.
  const std::string ihdr = big(width) + big(height) + std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + big(13) + "IHDR" + ihdr + big(0) + big(0) + "IEND" + big(0);
}

CliResult RunCli(const std::vector<std::string>& args) {
  TempDir capture;
  const std::string outPath = capture.File("out"), errPath = capture.File("err");
  CliResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv;
    std::string program = TESSALY_CLI;
    argv.push_back(program.data());
    // execv takes writable char pointers, so they point into copies that live until the call.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and buffered output inherited from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

}  // namespace tessaly::test
