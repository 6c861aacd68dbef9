/*
 * Gathers what an export needs from a finished job's folder and checks that the pieces belong
 * together. ReadExportInputs picks the reader by the presence of tracks.txt; either reader fills
 * the same ExportInputs, after which image sizes are added and every observation is tested against
 * its image. View numbers in the tracks index imagePaths, sizes and cameras alike, so these lists
 * must stay in the same order. TriangulateAll works on the filled inputs and judges whether the
 * cameras fit the tracks.
 */
#include "pipeline/ExportInputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "files/GeometryFiles.h"
#include "files/SequenceListFile.h"
#include "files/TrackFiles.h"
#include "imaging/ImageFileHeader.h"
#include "pipeline/ImageLoads.h"
#include "pipeline/InputError.h"
#include "pipeline/RequestError.h"
#include "pipeline/RunFolder.h"

namespace tessaly {

namespace {

// Cameras whose triangulated points reproject further than this (median, pixels) belong to other images.
constexpr double kCameraFitTolerance = 2.0;

// Converts a reader's error result into the InputError that the callers here let through.
ProjectionMatrix ReadCameraOrThrow(const std::string& path) {
  FileResult<ProjectionMatrix> camera = ReadProjectionMatrixFile(path);
  if (!camera.Ok()) throw InputError(camera.error);
  return camera.value;
}

// A finished run: the images and cameras its report names, unless given.
void ReadRun(const ExportSource& source, ExportInputs& inputs) {
  if (!source.list.empty()) throw RequestError("{list} goes with the folder of 'tracks', not of 'run'");
  const RunFolder run = ReadRunFolder(inputs.folder);
  inputs.what = "matches";
  inputs.subpixel = run.subpixel;
  inputs.fundamentalPath = run.fundamentalPath;
  // Given images replace the report's list as a whole; the two are not merged per view.
  inputs.imagePaths = !source.images.empty() ? source.images : run.imagePaths;
  for (const std::string& path : inputs.imagePaths) {
    if (path.empty()) throw RequestError("the report in " + inputs.folder + " names no images: give {images} A B C");
  }
  // Both lists may be empty, which leaves inputs.cameras empty; that is no error here.
  for (const std::string& path : !source.cameras.empty() ? source.cameras : run.cameraPaths) {
    inputs.cameras.push_back(ReadCameraOrThrow(path));
  }
  for (const SubpixelMatch& m : run.matches) {
    inputs.tracks.push_back({{0, m.x[0], m.y[0]}, {1, m.x[1], m.y[1]}, {2, m.x[2], m.y[2]}});
  }
}

// A finished 'tracks' job: its tracks.txt, with the views of the sequence list it ran on (the one its
// report names unless given).
void ReadTracks(const ExportSource& source, ExportInputs& inputs) {
  if (!source.images.empty() || !source.cameras.empty()) {
    throw RequestError("{images} and {cameras} go with the folder of 'run'; for tracks the sequence list names the views");
  }
  const bool given = !source.list.empty();
  // The report is consulted only when no list was given. The flag is kept because a failure to
  // read a recorded list needs a message saying where its path came from.
  const std::string listPath = given ? source.list : RecordedSequenceList(inputs.folder);
  if (listPath.empty()) {
    throw RequestError(inputs.folder + " holds tracks and its report names no sequence list: give it as {list} SEQ.txt");
  }
  FileResult<std::vector<SequenceView>> list = ReadSequenceList(listPath);
  if (!list.Ok()) {
    throw InputError(list.error + (given ? "" : " (the sequence list " + inputs.folder +
                                                    "/report.json names; give it as --list SEQ.txt)"));
  }
  FileResult<std::vector<ObservedTrack>> tracks = ReadTracksText(inputs.folder + "/tracks.txt");
  if (!tracks.Ok()) throw InputError(tracks.error);
  inputs.what = "tracks";
  inputs.tracks = std::move(tracks.value);
  // Images and cameras are appended in list order, so a track's view number n finds the list's
  // entry n, counted from 0.
  for (const SequenceView& view : list.value) {
    inputs.imagePaths.push_back(view.image);
    inputs.cameras.push_back(ReadCameraOrThrow(view.camera));
  }
  for (const ObservedTrack& track : inputs.tracks) {
    for (const Observation& o : track) {
      // Must come before ReadExportInputs uses the view number as an index into the sizes. With 5
      // views listed the last valid number is 4, so an observation in view 5 is refused.
      if (o.view >= static_cast<int>(list.value.size())) {
        throw InputError(inputs.folder + "/tracks.txt: a track reaches view " + std::to_string(o.view) + ", but " +
                         listPath + " lists " + std::to_string(list.value.size()) + " views");
      }
      // One fractional coordinate in any track is enough, and the flag then stays set: x = 12.5
      // differs from its floor 12, while 12.0 does not.
      inputs.subpixel = inputs.subpixel || o.x != std::floor(o.x) || o.y != std::floor(o.y);
    }
  }
}

}  // namespace

ExportInputs ReadExportInputs(const ExportSource& source) {
  ExportInputs inputs;
  inputs.folder = source.folder;
  if (std::filesystem::exists(std::filesystem::path(inputs.folder) / "tracks.txt")) {
    ReadTracks(source, inputs);
  } else {
    ReadRun(source, inputs);
  }
  // Only the sizes are needed: the headers give them without decoding a pixel.
  for (const std::string& path : inputs.imagePaths) {
    // A single unreadable header ends the export, so the sizes match imagePaths one to one.
    std::string error;
    const std::optional<ImageFileHeader> header = ReadImageFileHeader(path, &error);
    if (!header) throw InputError(error);
    inputs.sizes.push_back({header->width, header->height});
  }
  // Every point must lie on its image (sub-pixel positions may reach half a pixel past the last centre).
  for (size_t t = 0; t < inputs.tracks.size(); ++t) {
    for (const Observation& o : inputs.tracks[t]) {
      const auto view = static_cast<size_t>(o.view);
      const ImageSize size = inputs.sizes[view];
      // Pixel centres lie at whole numbers, so an image 640 wide accepts x from -0.5 to 639.5.
      // Stating the accepted range and negating it also refuses NaN, for which every comparison is
      // false.
      if (!(o.x >= -0.5 && o.y >= -0.5 && o.x <= size.width - 0.5 && o.y <= size.height - 0.5)) {
        throw InputError(inputs.imagePaths[view] + ": record " + std::to_string(t + 1) + " of the " + inputs.what +
                         " of " + inputs.folder + " lies outside this image (" + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + "): the images do not belong to it");
      }
    }
  }
  return inputs;
}

// Returns one entry per track, empty ones included, so that callers can pair points with tracks by
// index. Each view that a track names needs its camera.
std::vector<std::optional<TriangulatedPoint>> TriangulateAll(const ExportInputs& inputs) {
  std::vector<std::optional<TriangulatedPoint>> points;
  std::vector<double> errors;
  for (const ObservedTrack& track : inputs.tracks) {
    std::optional<TriangulatedPoint> point = TriangulateTrack(track, inputs.cameras);
    if (point && !point->finite) point.reset();
    // A track without a usable point counts as an infinite error instead of being dropped, so
    // failures push the median up. With errors 0.3, 0.5, infinite, infinite the element at index 2
    // is infinite and the cameras are refused.
    errors.push_back(point ? point->rms : HUGE_VAL);
    points.push_back(std::move(point));
  }
  if (!errors.empty()) {
    // Partial sorting is enough for the median and reorders only errors; points keeps track order.
    // For an even count this takes the upper of the two middle values.
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    const double median = errors[errors.size() / 2];
    // Written as a negation so that a NaN median is refused too.
    if (!(median <= kCameraFitTolerance)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.3g", median);
      throw InputError("the cameras do not fit the " + inputs.what + " of " + inputs.folder + ": their median "
                       "reprojection error is " + text + " px (more than " + std::to_string(int(kCameraFitTolerance)) +
                       " px)");
    }
  }
  return points;
}

}  // namespace tessaly
