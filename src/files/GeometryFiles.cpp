#include "files/GeometryFiles.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "files/AtomicFile.h"
#include "files/NumberFile.h"
#include "files/StrechaCamera.h"
#include "files/TextScanner.h"

namespace tessaly {

namespace {

// Shortest text that reads back as the same float through a double; the double's own shortest text
// is the fallback for the rare value where rounding twice would land elsewhere.
std::string FormatFloat(float value) {
  char buffer[64];
  std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  float back = 0;
  if (ParseFloat(text, back) == NumberStatus::Ok && back == value) return text;
  result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value));
  return std::string(buffer, result.ptr);
}

// Rows of three numbers; a blank line after every nine.
std::string FormatRows(const float* values, int count) {
  std::string text;
  for (int n = 0; n < count; ++n) {
    text += FormatFloat(values[n]);
    text += (n % 3 == 2) ? "\n" : " ";
    if (n % 9 == 8 && n + 1 < count) text += "\n";
  }
  return text;
}

}  // namespace

FileResult<FundamentalMatrix> ReadFundamentalMatrixFile(const std::string& path) {
  FileResult<FundamentalMatrix> result;
  std::vector<double> numbers;
  if (!ReadNumbers(path, 9, true, numbers, result.error, &result.warning)) return result;
  for (int n = 0; n < 9; ++n) result.value[n] = static_cast<float>(numbers[n]);
  return result;
}

FileResult<TrifocalTensor> ReadTrifocalTensorFile(const std::string& path, bool pvtTensor) {
  FileResult<TrifocalTensor> result;
  std::vector<double> numbers;
  if (!ReadNumbers(path, 27, true, numbers, result.error, &result.warning)) return result;
  for (int n = 0; n < 27; ++n) {
    const int i = n / 9, a = (n / 3) % 3, b = n % 3;
    // Checked, each block of nine holds its slice column by column.
    const int position = pvtTensor ? 9 * i + 3 * b + a : n;
    result.value[position] = static_cast<float>(numbers[n]);
  }
  return result;
}

FileResult<CameraFile> ReadCameraFile(const std::string& path) {
  FileResult<CameraFile> result;
  std::vector<double> numbers;
  if (!ReadNumbers(path, 12, false, numbers, result.error, &result.warning)) return result;
  for (int n = 0; n < 12; ++n) result.value.P[static_cast<size_t>(n)] = numbers[static_cast<size_t>(n)];
  if (result.warning.empty()) return result;
  // More than twelve numbers: a camera file of the benchmark's layout, or a matrix with more after it.
  std::vector<double> camera;
  std::string error, warning;
  if (!ReadNumbers(path, 26, false, camera, error, &warning)) return result;
  if (const std::optional<StrechaCamera> strecha = StrechaCameraFromNumbers(camera)) {
    result.value.P = strecha->P;
    result.value.imageSize = std::array<int, 2>{strecha->width, strecha->height};
    result.warning = warning;
  }
  return result;
}

FileResult<ProjectionMatrix> ReadProjectionMatrixFile(const std::string& path) {
  FileResult<CameraFile> camera = ReadCameraFile(path);
  FileResult<ProjectionMatrix> result;
  result.value = camera.value.P;
  result.error = std::move(camera.error);
  result.warning = std::move(camera.warning);
  return result;
}

bool WriteFundamentalMatrixFile(const std::string& path, const FundamentalMatrix& F, std::string* error) {
  return WriteFileAtomically(path, FormatRows(F.data(), 9), error);
}

bool WriteTrifocalTensorFile(const std::string& path, const TrifocalTensor& T, std::string* error, bool pvtTensor) {
  TrifocalTensor ordered = T;
  if (pvtTensor) {
    // The n-th number is element (n / 9, n % 3, n / 3 % 3): each slice column by column.
    for (size_t n = 0; n < 27; ++n) ordered[n] = T[9 * (n / 9) + 3 * (n % 3) + n / 3 % 3];
  }
  return WriteFileAtomically(path, FormatRows(ordered.data(), 27), error);
}

bool WriteProjectionMatrixFile(const std::string& path, const ProjectionMatrix& P, std::string* error) {
  std::string text;
  for (size_t n = 0; n < 12; ++n) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", P[n]);
    text += number;
    text += (n % 4 == 3) ? "\n" : " ";
  }
  return WriteFileAtomically(path, text, error);
}

bool IsZeroTensor(const TrifocalTensor& T) {
  for (const float value : T) {
    if (value != 0.0f) return false;
  }
  return true;
}

}  // namespace tessaly
