// tessaly-cli tracks: the pipeline of 'run' on every consecutive triplet of a sequence (or the finished
// outputs of separate 'run' calls), the matches linked into tracks, each track triangulated from all
// its views, and the tracks written with their scores.

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/CornerCountOptions.h"
#include "cli/GeometryOptions.h"
#include "cli/ImageLimits.h"
#include "cli/ListArguments.h"
#include "cli/Options.h"
#include "cli/PictureFiles.h"
#include "cli/Provenance.h"
#include "cli/RunFolders.h"
#include "cli/SequenceRun.h"
#include "cli/SubpixelOutput.h"
#include "cli/TracksPlot.h"
#include "cli/TracksReport.h"
#include "cli/TripletPipeline.h"
#include "cli/TripletPictureFolders.h"
#include "cli/TripletProgress.h"
#include "files/AtomicFile.h"
#include "files/MatchFile.h"
#include "files/NumberFile.h"
#include "files/Sha256.h"
#include "files/TrackFiles.h"
#include "imaging/ParallelChunks.h"
#include "files/PointCloudFile.h"
#include "pipeline/TrackPointCloud.h"
#include "sequence/TrackLinking.h"
#include "sequence/Triangulation.h"

namespace tessaly::cli {
namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class StageTimer {
 public:
  explicit StageTimer(std::vector<std::pair<std::string, double>>& stages) : m_stages(stages) {}
  void Finish(const char* name) {
    const Clock::time_point now = Clock::now();
    m_stages.emplace_back(name, std::chrono::duration<double, std::milli>(now - m_start).count());
    m_start = now;
  }

 private:
  std::vector<std::pair<std::string, double>>& m_stages;
  Clock::time_point m_start = Clock::now();
};

void WriteOrThrow(bool written, const std::string& error) {
  if (!written) throw InputError(error);
}

// Every file the job reads, named as its view (from 0, as in tracks.txt) or its triplet's folder, with the
// bound its reader keeps; the list with the bytes its reader read.
std::vector<InputFile> InputFiles(const std::string& listPath, const FileDigest& listRead,
                                  const std::vector<SequenceView>& views,
                                  const std::optional<std::vector<std::string>>& runFolders, bool subpixel) {
  std::vector<InputFile> files = {{"list", listPath, kSequenceListByteLimit, listRead}};
  for (size_t v = 0; v < views.size(); ++v) {
    if (!runFolders) files.push_back({"image" + std::to_string(v), views[v].image, UINT64_MAX, std::nullopt});
    files.push_back({"camera" + std::to_string(v), views[v].camera, kGeometryFileByteLimit, std::nullopt});
  }
  for (size_t t = 0; runFolders && t < runFolders->size(); ++t) {
    const std::string& folder = (*runFolders)[t];
    files.push_back({"matches" + std::to_string(t), folder + "/matches.matches", kMatchFileByteLimit, std::nullopt});
    if (subpixel) {
      files.push_back({"matches-subpixel" + std::to_string(t), folder + "/matches-subpixel.txt", UINT64_MAX, std::nullopt});
    }
  }
  return files;
}

// The views of --images and --cameras, and the text of the list that names them: absolute paths, since
// the list's relative paths are read from its own folder. A list holds a path per field, so a path with
// a blank or a '#' cannot be written into one.
std::vector<SequenceView> SequenceFromArguments(const std::vector<std::string>& images,
                                                const std::vector<std::string>& cameras, std::string& listText) {
  std::vector<SequenceView> views;
  listText = "# IMAGE CAMERA, written by tessaly-cli tracks --images ... --cameras ...\n";
  for (size_t v = 0; v < images.size(); ++v) {
    for (const std::string& path : {images[v], cameras[v]}) {
      if (path.find_first_of(" \t\n\r#") != std::string::npos) {
        throw UsageError("'" + path + "': a sequence list cannot hold a path with a blank or '#'; rename it");
      }
    }
    views.push_back({images[v], cameras[v]});
    listText += std::filesystem::absolute(images[v]).lexically_normal().string() + " " +
                std::filesystem::absolute(cameras[v]).lexically_normal().string() + "\n";
  }
  return views;
}

// The output folder must not be one of the run folders read: its report.json goes before the work.
void CheckOutputFolderOrThrow(const std::string& out, const std::vector<std::string>& runFolders) {
  for (const std::string& folder : runFolders) {
    std::error_code failure;
    if (std::filesystem::equivalent(out, folder, failure)) {
      throw InputError(out + ": is also one of the run folders given to --link; give another --out");
    }
  }
}

int RunTracks(const std::vector<std::string>& arguments) {
  const Clock::time_point start = Clock::now();
  const double cpuStart = CpuSeconds();
  std::vector<std::string> args = arguments;
  RewriteJobsOption(args);
  const std::optional<std::vector<std::string>> runFolders = TakeListOption(args, "link");
  const std::optional<std::vector<std::string>> imageArgs = TakeListOption(args, "images");
  const std::optional<std::vector<std::string>> cameraArgs = TakeListOption(args, "cameras");

  Options options(
      "tessaly-cli tracks --list SEQ.txt --out DIR [-j N] [--closed] [--pictures] [options of run]\n"
      "       tessaly-cli tracks --images IMAGE... --cameras P... --out DIR [options as with --list]\n"
      "       tessaly-cli tracks --link RUN_DIR... --list SEQ.txt --out DIR [--closed]",
      "Follows scene points through a whole sequence. SEQ.txt holds one 'IMAGE CAMERA.P' pair per line in\n"
      "sequence order (relative paths from the list's folder; '#' starts a comment). The pipeline of\n"
      "'run' runs on every consecutive triplet (views i, i+1, i+2; with --closed also the two that wrap\n"
      "around to the first views) on N workers; each image is loaded and its Harris corners found once.\n"
      "With --link, the matches come instead from the folders of finished 'run' calls, one per triplet in\n"
      "order. A match of triplet i and one of triplet i+1 join when their view i+1 points are the same\n"
      "pixel and their view i+2 points (transferred by the first, detected by the second) lie within\n"
      "--link-tolerance; a group of matches that would give a view two different points is dropped.\n"
      "Each track is triangulated from all its views (linear, then Levenberg-Marquardt on the\n"
      "reprojection error). Writes into DIR: tracks.txt, tracks.csv, points.ply, report.json and\n"
      "tracks.png; with --pictures also the result pictures of every triplet in triplet-NNN/. With\n"
      "--subpixel the matches are refined as by 'run --subpixel' (with --link: read from each folder's\n"
      "matches-subpixel.txt) and the tracks carry the refined positions; the linking stays on the pixels.\n"
      "Corners by count: a view is image 1 of one triplet and image 2 of the one before, and gets there the\n"
      "corners 'run' would give it on that triplet: --corners-per-megapixel D keeps the round(D x width x\n"
      "height / 10^6) strongest corners of every view (one detection per view), --max-corners1/2 N the N\n"
      "strongest of a view as image 1 / image 2. The thresholds chosen are printed per view and recorded\n"
      "in report.json; 'run' on a triplet with them as --harris-threshold1/2 detects the same points.");
  // --link takes any number of folders: it is taken out of the arguments before the parsing and listed
  // here for the help.
  options.Value("link", "RUN_DIR...", "link the matches of finished 'run' folders, one per triplet in order")
      .Value("list", "SEQ.txt", "the sequence: one 'IMAGE CAMERA.P' line per view")
      .Value("images", "IMAGE...", "the sequence's images in order, in place of --list (shell globs work)")
      .Value("cameras", "P...", "with --images: the camera of each image, in the same order (DIR/sequence.txt "
                                "records the pairs)")
      .Value("out", "DIR", "folder for the results (created if missing)")
      .Value("jobs", "N", "triplets run side by side, also as -j N (default: the number of cores, or TESSALY_THREADS)")
      .Flag("closed", "the sequence closes on itself (a turntable): also the triplets that wrap around")
      .Flag("pictures", "also write each triplet's result pictures into DIR/triplet-NNN/")
      .Value("link-tolerance", "PX", "largest distance of the view i+2 points of two joined matches", "2")
      .Value("max-track-error", "PX", "drop tracks whose RMS reprojection error is above this");
  AddPipelineOptions(options, false);
  AddSubpixelOptions(options);
  AddParameterOptions(options, kPipelineParameters);
  AddCornerCountOptions(options);
  AddImageLimitOption(options);
  AddStrictOption(options);
  if (!options.Parse(args)) return 0;
  ReadStrictOption(options);
  CheckSubpixelOptions(options);
  const bool subpixel = SubpixelWanted(options);

  const std::string out = options.Get("out");
  if (options.Given("list") == imageArgs.has_value()) throw UsageError("give either --list or --images");
  if (imageArgs.has_value() != cameraArgs.has_value()) throw UsageError("--images and --cameras go together");
  if (imageArgs && imageArgs->size() != cameraArgs->size()) {
    throw UsageError("--images names " + std::to_string(imageArgs->size()) + " images and --cameras " +
                     std::to_string(cameraArgs->size()) + " cameras; give one camera per image");
  }
  // With --images the job writes its list into DIR, as import does, so that its report and export name a
  // list as with --list.
  const std::string listPath = imageArgs ? (std::filesystem::path(out) / "sequence.txt").string() : options.Get("list");
  const bool closed = options.Given("closed");
  const double tolerance = options.GetFloat("link-tolerance");
  if (!(tolerance >= 0)) throw UsageError("--link-tolerance must be 0 or more");
  std::optional<double> maxError;
  if (options.Given("max-track-error")) {
    maxError = options.GetFloat("max-track-error");
    if (!(*maxError >= 0)) throw UsageError("--max-track-error must be 0 or more");
  }
  int jobs = ThreadBudget();
  if (options.Given("jobs")) {
    jobs = options.GetInt("jobs");
    if (jobs < 1 || jobs > 256) throw UsageError("--jobs must be 1 to 256");
  }
  const PipelineChoice choice = ReadPipelineChoice(options);
  const CornerCountRequest counts = ReadCornerCountOptions(options);
  CheckCornerCountDetector(counts, choice.detector);
  if (runFolders && counts.Any()) {
    throw UsageError("--corners-per-megapixel and --max-corners1/2 choose the corners of triplets run here, not "
                     "with --link (each run chose its own)");
  }
  if (runFolders && options.Given("pictures")) throw UsageError("--pictures needs the triplets run here, not --link");
  if (runFolders && options.Given("subpixel-scale")) {
    throw UsageError("--subpixel-scale chooses the refinement of triplets run here, not with --link (each run "
                     "refined its own)");
  }

  // The list and the cameras are read before any work.
  if (runFolders) CheckOutputFolderOrThrow(out, *runFolders);
  FileDigest listRead;
  std::string listText;  // with --images: the list the job writes
  FileResult<std::vector<SequenceView>> list;
  if (imageArgs) {
    list.value = SequenceFromArguments(*imageArgs, *cameraArgs, listText);
    listRead.size = listText.size();
    Sha256 digest;
    digest.Update(listText.data(), listText.size());
    listRead.sha256 = digest.FinishHex();
  } else {
    list = ReadSequenceList(listPath, &listRead);
  }
  if (!list.Ok()) throw InputError(list.error);
  const std::vector<SequenceView>& views = list.value;
  const TripletLayout layout{static_cast<int>(views.size()), closed};
  if (layout.TripletCount() == 0) {
    throw InputError(listPath + ": " + std::to_string(views.size()) + " views; a sequence needs at least " +
                     (closed ? "4 when closed" : "3"));
  }
  std::vector<ProjectionMatrix> cameras;
  for (const SequenceView& view : views) {
    // With --link the images are not read: their sizes are the runs' business.
    cameras.push_back(ReadCameraForImageOrThrow(view.camera, runFolders ? std::string() : view.image));
  }
  TracksReport report;
  report.listPath = listPath;
  report.views = layout.viewCount;
  report.closed = closed;
  report.subpixel = subpixel;
  report.outputFolder = out;
  report.linkTolerance = tolerance;
  report.maxTrackError = maxError;
  StageTimer timer(report.stageMilliseconds);

  // report.json is written last: a folder with one holds one finished job (export trusts the list it
  // names). An earlier job's goes first, as in 'run', so that this one leaves one only if it succeeds.
  RemoveFileOrThrow(out + "/report.json");
  std::optional<FinishedRuns> runs;
  if (runFolders) {
    runs = ReadFinishedRuns(*runFolders, layout, views, subpixel);
  } else {
    // Every image is measured from its header before any work, as 'run' measures its three: a device or
    // a pipe is no image, and one too large is refused before it is decoded.
    PlannedWork work;
    work.corners = choice.detector == "harris" || choice.detector == "both";
    work.epipolarGradient = choice.detector == "epipolar" || choice.detector == "both";
    work.pictures = options.Given("pictures");
    for (int t = 0; t < layout.TripletCount(); ++t) {
      const std::array<int, 3> v = layout.Views(t);
      CheckImagesOrThrow(options, {views[static_cast<size_t>(v[0])].image, views[static_cast<size_t>(v[1])].image,
                                   views[static_cast<size_t>(v[2])].image}, work);
    }
  }
  const FolderLock outputLock = LockOutputFolderOrThrow(out);  // one job at a time in a folder
  if (imageArgs) {
    std::string error;
    WriteOrThrow(WriteFileAtomically(listPath, listText, &error), error);
  }
  // The pictures of an earlier job's triplets that this one does not write would pass for its own.
  RemoveStalePictureFolders(out, options.Given("pictures") ? layout.TripletCount() : 0);
  // The digests of the inputs are taken beside the work.
  std::future<nlohmann::ordered_json> provenance =
      std::async(std::launch::async, [files = InputFiles(listPath, listRead, views, runFolders, subpixel)] {
        return ProvenanceJson(files);
      });

  std::vector<std::vector<Match>> tripletMatches;
  std::vector<std::vector<SubpixelMatch>> refined;  // with --subpixel
  if (runFolders) {
    report.source = "runs";
    report.runFolders = *runFolders;
    tripletMatches = std::move(runs->matches);
    refined = std::move(runs->refined);
    report.triplets = std::move(runs->records);
    timer.Finish("read_runs");
  } else {
    report.source = "images";
    report.choice = choice;
    report.counts = counts;
    report.jobs = jobs;
    SequenceRunSettings settings;
    settings.views = views;
    settings.layout = layout;
    settings.choice = choice;
    settings.counts = counts;
    settings.jobs = jobs;
    if (options.Given("pictures")) settings.picturesFolder = out;
    if (subpixel) settings.subpixel = SubpixelParameters(options, choice.parameters.windowRadius);
    for (int t = 0; t < layout.TripletCount(); ++t) {
      const std::array<int, 3> v = layout.Views(t);
      FileResult<Geometry> geometry = DeriveGeometry(cameras[static_cast<size_t>(v[0])], cameras[static_cast<size_t>(v[1])],
                                                     cameras[static_cast<size_t>(v[2])]);
      if (!geometry.Ok()) {
        throw InputError(views[static_cast<size_t>(v[0])].camera + ", " + views[static_cast<size_t>(v[1])].camera + ", " +
                         views[static_cast<size_t>(v[2])].camera + ": " + geometry.error);
      }
      settings.geometry.push_back(geometry.value);
    }
    TripletProgress progress(layout.TripletCount(), stderr);
    SequenceRunResult result = RunSequence(settings, [&progress](const TripletRecord& r) { progress.Finished(r); });
    progress.Close();
    tripletMatches = std::move(result.matches);
    refined = std::move(result.refined);
    report.triplets = std::move(result.records);
    timer.Finish("triplets");
  }

  // Triplets whose result cannot be right are said on stderr and in the report; the exit code stays.
  report.warnings = TripletWarningTexts(report.triplets);
  for (const std::string& text : report.warnings) PrintWarning(text);

  const LinkedTracks linked = LinkTriplets(layout, tripletMatches, tolerance);
  report.matches = linked.matches;
  report.links = linked.links;
  report.conflictingGroups = linked.conflictingGroups;
  report.conflictingMatches = linked.conflictingMatches;
  report.linkedTracks = static_cast<int>(linked.tracks.size());
  timer.Finish("linking");

  std::vector<ObservedTrack> tracks;
  std::vector<std::optional<double>> rms;
  // points.ply: each finite point with the index of its track in tracks.txt, its colour, views and RMS.
  std::vector<TrackPoint> points;
  for (const Track& track : linked.tracks) {
    // Linking is done on the whole pixels; with --subpixel the tracks carry the refined positions.
    ObservedTrack observed = subpixel ? ObserveRefined(linked, track, refined) : Observe(linked, track);
    const std::optional<TriangulatedPoint> point = TriangulateTrack(observed, cameras);
    if (!point) ++report.withoutPoint;
    if (maxError && (!point || point->rms > *maxError)) {
      ++report.aboveMaxError;
      continue;
    }
    if (point && point->finite) {
      points.push_back({{point->X[0], point->X[1], point->X[2]}, static_cast<int>(tracks.size()), observed.front(),
                        static_cast<int>(observed.size()), point->rms});
    }
    rms.push_back(point ? std::optional<double>(point->rms) : std::nullopt);
    tracks.push_back(std::move(observed));
  }
  report.scores = SummarizeTracks(tracks, rms);
  timer.Finish("triangulation");
  // A sequence that gives almost no tracks has views, cameras or parameters that do not go together; the
  // files are still written, and --strict makes it fail.
  constexpr size_t kFewTracks = 10;
  if (tracks.size() < kFewTracks) {
    const std::string text = "only " + std::to_string(tracks.size()) + (tracks.size() == 1 ? " track" : " tracks") +
                             " written: check the order of the views, their cameras and --max-track-error";
    report.warnings.push_back(text);
    PrintWarning(text);
  }

  std::string error;
  WriteOrThrow(WriteTracksText(out + "/tracks.txt", tracks, &error), error);
  WriteOrThrow(WriteTracksCsv(out + "/tracks.csv", tracks, layout.viewCount, &error), error);
  std::vector<std::string> imagePaths;
  for (const SequenceView& view : views) imagePaths.push_back(view.image);
  WriteOrThrow(WritePointCloudPly(out + "/points.ply", TrackPointCloud(points, imagePaths), &error), error);
  WriteTracksPlot(out + "/tracks.png", report.scores);
  timer.Finish("output");
  report.outputFiles = {"tracks.txt", "tracks.csv", "points.ply", "tracks.png", "report.json"};
  if (imageArgs) report.outputFiles.insert(report.outputFiles.begin(), "sequence.txt");
  report.provenance = provenance.get();
  report.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  report.cpuSeconds = CpuSeconds() - cpuStart;
  WriteOrThrow(WriteFileAtomically(out + "/report.json", FormatTracksReportJson(report), &error), error);

  std::cout << FormatTracksSummary(report);
  return 0;
}

const CommandRegistrar registrar({"tracks", "tracks through a whole sequence of views, from its triplets",
                                  RunTracks});

}  // namespace
}  // namespace tessaly::cli
