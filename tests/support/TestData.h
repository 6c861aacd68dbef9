#pragma once
// Small helpers shared by the tests: temporary folders, text files, generated images, running the CLI.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/ImageBuffer.h"

namespace tessaly::test {

// A fresh folder under the system's temporary directory, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

void WriteText(const std::string& path, const std::string& text);
// Floats as a geometry file holds them: three to a line, each with enough digits to read back exactly.
std::string NumberText(const float* values, int count);
std::string ReadText(const std::string& path);
bool FileExists(const std::string& path);

// Every pixel drawn independently from 0..255.
GrayImage RandomImage(int width, int height, std::mt19937& random);
// Deterministic random texture of blobs and steps, so that corner and edge detectors find points.
GrayImage MakeTexture(int width, int height, std::uint32_t seed);
// Writes a gray image to a file by extension (PNG, BMP, ...).
void SaveGray(const GrayImage& image, const std::string& path);
// The bytes of a PNG that declares a size in its header and holds no pixel data worth the name: an
// image bomb that costs nothing to write.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height);

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs the built tessaly-cli with the given arguments (no shell involved).
CliResult RunCli(const std::vector<std::string>& args);

}  // namespace tessaly::test
