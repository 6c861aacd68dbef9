/*
 * Encodes a gray picture in memory first and only then writes the file, so a picture that cannot
 * be encoded leaves an existing file untouched.
 */
#include "cli/PictureFiles.h"

#include <vector>

#include "cli/Command.h"
#include "files/AtomicFile.h"
#include "imaging/ImageCodecs.h"

namespace tessaly::cli {

void WritePictureOrThrow(const std::string& path, const GrayImage& image) {
  const std::string::size_type dot = path.rfind('.');
  const std::string extension = dot == std::string::npos ? ".png" : path.substr(dot);
  std::vector<unsigned char> bytes;
  bool encoded = false;
  try {
    encoded = EncodeImage(extension, image.View(), bytes);
  } catch (const cv::Exception&) {
    encoded = false;
  }
  if (!encoded) throw InputError(path + ": cannot encode the picture as '" + extension + "'");
  std::string error;
  // The view refers to the encoded bytes without copying them, so the vector must live until the
  // write returns.
  if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) throw InputError(error);
}

}  // namespace tessaly::cli
