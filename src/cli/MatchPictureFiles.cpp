/*
 * Encodes colour pictures and writes them whole, and draws a run's montage on top of that.
 * WriteMontageOrThrow takes the images and matches, optionally scores the matches against cameras
 * read from files, and hands the drawn picture to WriteColourPictureOrThrow. A failure to read,
 * encode or write leaves as an InputError, so the caption is returned only once the picture is on
 * disk.
 */
#include "cli/MatchPictureFiles.h"

#include "cli/Command.h"
#include "evaluation/MatchMontage.h"
#include "files/AtomicFile.h"
#include "files/GeometryFiles.h"
#include "imaging/ImageCodecs.h"

namespace tessaly::cli {

void WriteColourPictureOrThrow(const std::string& path, const cv::Mat& picture) {
  const std::string::size_type dot = path.rfind('.');
  const std::string::size_type slash = path.rfind('/');
  // A dot counts as the start of an extension only inside the last path component and not as its
  // first character after a slash. "runs.v2/montage" has its dot at 4 and its slash at 7, so it is
  // encoded as PNG; the file still keeps the name given.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string extension = hasExtension ? path.substr(dot) : ".png";
  std::vector<unsigned char> bytes;
  bool encoded = false;
  // OpenCV can throw instead of returning false, for instance for an extension it has no encoder
  // for; both outcomes end in the same InputError.
  try {
    encoded = EncodeImage(extension, picture, bytes);
  } catch (const cv::Exception&) {
    encoded = false;
  }
  if (!encoded) throw InputError(path + ": cannot encode the picture as '" + extension + "'");
  std::string error;
  if (!WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()), &error)) throw InputError(error);
}

std::vector<std::string> WriteMontageOrThrow(const std::string& path, const ImageTriplet& workspace,
                                             const Matches& matches, const std::vector<std::string>& cameraPaths,
                                             const MontageOptions& options) {
  const std::vector<Match> records(matches.begin(), matches.end());
  std::optional<std::vector<MatchError>> errors;
  // Any count of cameras other than three leaves the errors unset, and the montage is then drawn
  // without them.
  if (cameraPaths.size() == 3) {
    ProjectionMatrix cameras[3];
    for (size_t k = 0; k < 3; ++k) {
      FileResult<ProjectionMatrix> camera = ReadProjectionMatrixFile(cameraPaths[k]);
      if (!camera.Ok()) throw InputError(camera.error);
      cameras[k] = camera.value;
    }
    errors = EvaluateWithCameras(records, cameras[0], cameras[1], cameras[2]);
  }
  const MatchMontage montage = DrawMatchMontage(*workspace.GetImage(0), *workspace.GetImage(1),
                                                *workspace.GetImage(2), records, errors ? &*errors : nullptr, options);
  WriteColourPictureOrThrow(path, montage.picture);
  return montage.caption;
}

}  // namespace tessaly::cli
