// tessaly-cli run: the dialog's whole path in one call — images, geometry, detection, matching, the
// disparity-gradient filter — with the files and pictures the dialog would save.

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/CornerCountOptions.h"
#include "cli/GeometryOptions.h"
#include "cli/MatchPictureFiles.h"
#include "cli/ImageLimits.h"
#include "cli/Options.h"
#include "cli/PictureFiles.h"
#include "cli/Provenance.h"
#include "cli/RunReport.h"
#include "cli/RunTasks.h"
#include "cli/SubpixelOutput.h"
#include "cli/TripletPipeline.h"
#include "files/AtomicFile.h"
#include "files/FeaturePointFile.h"
#include "files/MatchFile.h"
#include "imaging/ParallelChunks.h"
#include "imaging/TaskPool.h"
#include "imaging/OutOfMemory.h"
#include "pipeline/OutputFolder.h"
#include "pipeline/TripletRun.h"
#include "workspace/Annotation.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {
namespace {

void WriteTextOrThrow(bool written, const std::string& error) {
  if (!written) throw InputError(error);
}

int RunRun(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli run --image1 A --image2 B --image3 C (--fm F.FM --tm T.TM [--no-pvt] | --cameras P1 P2 P3)\n"
      "       [--detector harris|epipolar|both | --corners1 A.corners --corners2 B.corners]\n"
      "       [--matcher correlation|epipolar] [--filter | --no-filter] [--no-pictures]\n"
      "       [--montage [--montage-matches N] [--montage-width W]] --out DIR [parameters]",
      "Runs the dialog's whole path on one image triplet: installs the geometry, finds feature points in\n"
      "images 1 and 2 (or reads them), matches them into three-view matches and removes the matches that\n"
      "break the disparity-gradient constraint. Writes into DIR: image1.corners, image2.corners,\n"
      "matches.matches (after the filter), the pictures of the result windows corners-1.png,\n"
      "corners-2.png, matches-1-2.png, matches-2-3.png, and report.json (parameters, counts, time of\n"
      "each stage); --no-pictures leaves the pictures out. The epipolar-gradient matcher uses the derivative\n"
      "images of an epipolar-gradient detection, or on other points computes them as 'match' does; like\n"
      "the dialog it gets the derivative scale cut to a whole number.");
  options.Value("image1", "FILE", "image 1").Value("image2", "FILE", "image 2").Value("image3", "FILE", "image 3");
  AddGeometryOptions(options);
  AddPipelineOptions(options, true);
  options.Flag("no-pictures", "write no pictures (for batch runs: the text files and the report only)")
      .Flag("montage", "also write montage.png: the three images side by side, a line joining the points of "
                       "each match (coloured by its error with --cameras), and under them what it draws")
      .Value("montage-matches", "N", "the most matches the montage draws; of more, an even subset (one per cell "
                                     "of a grid over image 1), the same every run", "1000")
      .Value("montage-width", "W", "the montage's greatest width in pixels: the views are scaled down to fit",
             "4096")
      .Value("out", "DIR", "folder for the results (created if missing)");
  AddParameterOptions(options, kPipelineParameters);
  AddSubpixelOptions(options);
  AddSubpixelConsistencyOption(options);
  AddCornerCountOptions(options);
  AddImageLimitOption(options);
  AddStrictOption(options);
  if (!options.Parse(args)) return 0;
  ReadStrictOption(options);
  CheckSubpixelOptions(options);

  // Everything about the call is checked before any file is touched.
  const std::string out = options.Get("out");
  const std::string image1Path = options.Get("image1"), image2Path = options.Get("image2"),
                    image3Path = options.Get("image3");
  const PipelineChoice choice = ReadPipelineChoice(options);
  const bool fromFiles = choice.detector == "files";
  const bool filter = choice.filter;
  const bool pictures = !options.Given("no-pictures");
  const bool montage = options.Given("montage");
  MontageOptions montageOptions;
  std::vector<std::string> montageCaption;  // before the picture queue: written by its task
  for (const char* name : {"montage-matches", "montage-width"}) {
    if (options.Given(name) && !montage) throw UsageError(std::string("--") + name + " goes with --montage");
  }
  const int montageMatches = options.GetInt("montage-matches"), montageWidth = options.GetInt("montage-width");
  if (montageMatches < 1) throw UsageError("--montage-matches must be at least 1");
  if (montageWidth < 64) throw UsageError("--montage-width must be at least 64");
  montageOptions.maxMatches = static_cast<size_t>(montageMatches);
  montageOptions.maxWidth = montageWidth;

  const Parameters& p = choice.parameters;
  const CornerCountRequest counts = ReadCornerCountOptions(options);
  CheckCornerCountDetector(counts, choice.detector);

  RunReport report;
  report.detector = choice.detector;
  report.matcher = choice.matcher;
  report.filter = filter;
  report.outputFolder = out;
  for (const char* name : {"image1", "image2", "image3", "fm", "tm", "corners1", "corners2"}) {
    if (options.Given(name)) report.inputs.emplace_back(name, options.Get(name));
  }
  if (options.Given("fm")) report.inputs.emplace_back("pvt", options.Given("no-pvt") ? "no" : "yes");
  if (options.Given("cameras")) {
    const std::vector<std::string> cameras = options.GetAll("cameras");
    for (size_t k = 0; k < cameras.size(); ++k) report.inputs.emplace_back("camera" + std::to_string(k + 1), cameras[k]);
  }
  report.parameters = ParameterValues(p, kPipelineParameters);

  // The report marks a finished run: an earlier run's goes first, so that this call leaves one only
  // if it succeeds, and it is written last.
  RemoveFileOrThrow(out + "/report.json");

  TripletRequest request;
  request.geometry = *ReadGeometryOptions(options, true, {image1Path, image2Path, image3Path});
  request.pvtTensor = !options.Given("no-pvt");
  request.choice = choice;
  request.counts = counts;
  for (size_t k = 0; k < 3; ++k) request.images[k].path = options.Get("image" + std::to_string(k + 1));
  if (fromFiles) {
    request.givenPoints = [&](int k, const GrayImage& image) {
      return ReadFeaturePointsOrThrow(options.Get(k == 0 ? "corners1" : "corners2"), image, p.windowRadius);
    };
  }
  if (SubpixelWanted(options)) {
    request.subpixel = SubpixelRequest{SubpixelParameters(options, p.windowRadius), options.Given("subpixel-consistent")};
  }
  PlannedWork work;
  work.corners = choice.detector == "harris" || choice.detector == "both";
  work.epipolarGradient = choice.detector == "epipolar" || choice.detector == "both";
  work.pictures = pictures;
  CheckImagesOrThrow(options, {image1Path, image2Path, image3Path}, work);
  // Before the work, so that a batch job with a bad or busy folder fails at once.
  const FolderLock outputLock = LockOutputFolderOrThrow(out);
  // Whole tasks (decoding, pictures, the matching beside them) go to the pool; detection splits its
  // work over the cores by rows while the pool is idle.
  TaskPool pool(ThreadBudget());
  ImageTriplet workspace;  // before the queue: pictures still drawing from it end first
  PictureQueue pictureQueue(pool);
  // The digests of the inputs take the next free core; the task owns what it uses, since a failure
  // further on may leave this scope before it ends.
  std::vector<std::pair<std::string, std::string>> inputFiles;  // all inputs but the tensor order
  for (const auto& input : report.inputs) {
    if (input.first != "pvt") inputFiles.push_back(input);
  }
  auto provenance = std::make_shared<nlohmann::ordered_json>();
  std::future<void> hashing;
  TripletHooks hooks;
  hooks.warn = Warn;
  hooks.besideMatching = [&](const ImageTriplet&) {
    // The pictures of the points are drawn and encoded beside the matching; they read only the images
    // and the lists, which stay unchanged from here on.
    if (pictures) {
      pictureQueue.Write(out + "/corners-1.png", [&](GrayImage& picture) {
        DrawFeaturePoints(*workspace.GetImage(0), *workspace.GetFeatureList(0), picture);
      });
      pictureQueue.Write(out + "/corners-2.png", [&](GrayImage& picture) {
        DrawFeaturePoints(*workspace.GetImage(1), *workspace.GetFeatureList(1), picture);
      });
    }
    hashing = pool.Submit([provenance, inputFiles] { *provenance = ProvenanceJson(inputFiles); });
  };
  const TripletResult result = RunTriplet(std::move(request), workspace, pool, hooks);
  const Matches& matches = *workspace.GetMatches(3);

  if (result.cornerCounts) {
    std::cout << DescribeCornerCounts(result.cornerCounts->first, result.cornerCounts->second);
    RecordCornerCounts(counts, result.cornerCounts->second, report.parameters);
  }
  report.points1 = result.points1;
  report.points2 = result.points2;
  report.matchesBeforeFilter = result.matchesBeforeFilter;
  report.matchesAfterFilter = result.matchesAfterFilter;
  report.stageMilliseconds = result.stageMilliseconds;
  // Results that cannot be right are said on stderr and in the report; the exit code stays.
  for (const std::string& text : result.warnings) PrintWarning(text);
  report.sections["warnings"] = result.warnings;

  const std::optional<RefinedOutput>& refined = result.refined;  // with --subpixel; written with the other results
  if (refined) {
    const SubpixelCounts& counts = refined->counts;
    report.subpixel = RunReport::Subpixel{counts.refined, counts.failed,
                                          counts.scaleChoice ? ScaleChoiceSummary(*counts.scaleChoice) : ""};
    report.sections["subpixel_matches"] = {{"refined", counts.refined}, {"failed", counts.failed}};
    if (counts.scaleChoice) report.sections["subpixel_scale"] = ScaleChoiceJson(*counts.scaleChoice);
    if (counts.consistency) {
      report.sections["subpixel_consistency"] = ConsistencyJson(*counts.consistency);
      std::cerr << ConsistencySummary(*counts.consistency) << "\n";
    }
  }
  const auto outputStart = std::chrono::steady_clock::now();

  std::string error;
  RunStep("writing the results into " + out, [&] {
    // The pictures first, so that they are drawn and encoded on the pool while the text files are written.
    if (pictures) {
      pictureQueue.Write(out + "/matches-1-2.png", [&](GrayImage& picture) { DrawMatchVectors(*workspace.GetImage(0), matches, 0, picture); });
      pictureQueue.Write(out + "/matches-2-3.png", [&](GrayImage& picture) { DrawMatchVectors(*workspace.GetImage(1), matches, 1, picture); });
    }
    if (montage) {
      const std::vector<std::string> cameras =
          options.Given("cameras") ? options.GetAll("cameras") : std::vector<std::string>();
      pictureQueue.Run([&, cameras] {
        montageCaption = WriteMontageOrThrow(out + "/montage.png", workspace, matches, cameras, montageOptions);
      });
    }
    if (refined) WriteRefinedMatchesOrThrow(out + "/" + kSubpixelFileName, refined->matches);
    WriteFeaturePointsOrThrow(out + "/image1.corners", *workspace.GetFeatureList(0));
    WriteFeaturePointsOrThrow(out + "/image2.corners", *workspace.GetFeatureList(1));
    WriteTextOrThrow(WriteMatchFile(out + "/matches.matches", matches, &error), error);
    pictureQueue.Finish();
  });
  report.stageMilliseconds.emplace_back(
      "output", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - outputStart).count());
  report.outputFiles = {"image1.corners", "image2.corners", "matches.matches"};
  if (pictures) {
    report.outputFiles.insert(report.outputFiles.end(),
                              {"corners-1.png", "corners-2.png", "matches-1-2.png", "matches-2-3.png"});
  }
  if (montage) report.outputFiles.push_back("montage.png");
  report.outputFiles.push_back("report.json");
  if (report.subpixel) report.outputFiles.insert(report.outputFiles.begin() + 3, kSubpixelFileName);
  hashing.get();
  report.sections["provenance"] = std::move(*provenance);
  WriteTextOrThrow(WriteFileAtomically(out + "/report.json", FormatRunReportJson(report), &error), error);

  std::cout << FormatRunSummary(report);
  if (!montageCaption.empty()) std::cout << "Montage: " << montageCaption.front() << "\n";
  return 0;
}

const CommandRegistrar registrar({"run", "the whole pipeline on one image triplet, with pictures and a report",
                                  RunRun});

}  // namespace
}  // namespace tessaly::cli
