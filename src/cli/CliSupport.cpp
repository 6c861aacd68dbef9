/*
 * Wraps file reading and writing for the subcommands so that a failure leaves as an InputError,
 * and keeps the process-wide state behind --strict. Both kinds of warning go to stderr and raise
 * one shared counter. The strict flag is set once the options are parsed; counter and flag are
 * only reported here, and turning them into an exit code is left to the caller.
 */
#include "cli/CliSupport.h"

#include <iostream>

#include "cli/Command.h"
#include "cli/Options.h"
#include "files/FeaturePointFile.h"
#include "files/MessageText.h"
#include "imaging/LoadGrayImage.h"
#include "imaging/StderrLines.h"
#include "pipeline/ImageLoads.h"

namespace tessaly::cli {

// The qualified name reaches the loader of the outer namespace, which this function hides. Passing
// Warn makes the loader's warnings count for --strict.
GrayImage LoadImageOrThrow(const std::string& path) { return tessaly::LoadImageOrThrow(path, Warn); }

void WriteFeaturePointsOrThrow(const std::string& path, const FeaturePointList& points) {
  std::string error;
  if (!WriteFeaturePointFile(path, points, &error)) throw InputError(error);
}

FeaturePointList ReadFeaturePointsOrThrow(const std::string& path, const GrayImage& image, int windowRadius) {
  FileResult<FeaturePointFileContents> contents =
      ReadFeaturePointFile(path, image.Width(), image.Height(), windowRadius);
  if (!contents.Ok()) throw InputError(contents.error);
  if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
  if (const int dropped = contents.value.duplicatesDropped; dropped > 0) {
    Warn(path + ": " + std::to_string(dropped) + " point" + (dropped == 1 ? "" : "s") +
         " at a position read before dropped (each position is kept once)");
  }
  return std::move(contents.value.points);
}

namespace {
// Atomic, so that warnings from several threads are counted without a lock.
std::atomic<int> g_warnings{0};
std::atomic<bool> g_strict{false};
}  // namespace

void PrintWarning(const std::string& text) {
  ++g_warnings;
  WriteToStderr("warning: " + text + "\n");
}

int WarningCount() { return g_warnings; }

void AddStrictOption(Options& options) {
  options.Flag("strict", "exit with code 3 when the command printed any warning (the results are still written)");
}

void ReadStrictOption(const Options& options) { g_strict = options.Given("strict"); }

bool StrictAsked() { return g_strict; }

void Warn(const std::string& text) {
  ++g_warnings;
  WriteToStderr("tessaly-cli: warning: " + CutLongWords(text) + "\n");
}

}  // namespace tessaly::cli
