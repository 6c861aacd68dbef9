/*
 * Turns a finished TracksReport into two texts: the full JSON report and a short summary for
 * people. Both formatters only read the report, and both get the per-view Harris thresholds from
 * ThresholdsByView, which regroups what the triplets recorded. The small helpers decide how an
 * absent value looks: null in JSON, a dash in the summary. TripletWarningTexts works apart from
 * them on the triplet records; the JSON takes its warnings from the report's own list.
 */
#include "cli/TracksReport.h"

#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "pipeline/TripletWarnings.h"
#include "evaluation/JsonNumbers.h"

namespace tessaly::cli {

namespace {

// An absent value becomes null, so the key stays in the report and readers need not test for it.
nlohmann::json Number(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The ordered type keeps the stages in the order they were recorded. Starting from object() makes
// an empty list come out as {} instead of null. A stage name that occurs twice keeps its last
// time.
nlohmann::ordered_json Times(const std::vector<std::pair<std::string, double>>& stages) {
  nlohmann::ordered_json times = nlohmann::ordered_json::object();
  for (const auto& [stage, milliseconds] : stages) times[stage] = milliseconds;
  return times;
}

std::string Pixels(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f px", *value);
  return text;
}

// A float widened to double carries digits the float never had (0.1f becomes 0.10000000149), hence
// the limit of 9 passed along.
nlohmann::ordered_json Threshold(const std::optional<float>& value) {
  return value ? JsonNumber(static_cast<double>(*value), 9) : nlohmann::ordered_json(nullptr);
}

// Nine significant digits read back as the same float.
std::string ThresholdText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

}  // namespace

// Slots are indexed by view number, so the result comes out in ascending view order whatever the
// order of the triplets. With triplets (0 1 2) and (1 2 3), view 1 gets asImage2 from the first
// and asImage1 from the second, while view 0 has only asImage1. If two triplets set the same slot,
// the later one wins.
std::vector<ViewThresholds> ThresholdsByView(const TracksReport& report) {
  std::vector<ViewThresholds> views(static_cast<size_t>(report.views));
  bool any = false;
  for (size_t v = 0; v < views.size(); ++v) views[v].view = static_cast<int>(v);
  for (const TripletRecord& t : report.triplets) {
    // Only the first two views of a triplet carry a threshold; the third is not looked at.
    for (size_t k = 0; k < 2; ++k) {
      const std::optional<float>& threshold = t.thresholdsByCount[k];
      // The range check protects the index into `views`: a record that names a view outside 0 to
      // report.views - 1 is passed over.
      if (!threshold || t.views[k] < 0 || t.views[k] >= report.views) continue;
      ViewThresholds& view = views[static_cast<size_t>(t.views[k])];
      (k == 0 ? view.asImage1 : view.asImage2) = threshold;
      any = true;
    }
  }
  if (!any) return {};
  std::vector<ViewThresholds> detected;
  for (const ViewThresholds& view : views) {
    if (view.asImage1 || view.asImage2) detected.push_back(view);
  }
  return detected;
}

std::vector<std::string> TripletWarningTexts(const std::vector<TripletRecord>& triplets) {
  std::vector<std::string> texts;
  for (const TripletRecord& t : triplets) {
    // The warnings reason from the point counts: none where they are unknown.
    if (!t.points1 || !t.points2) continue;
    // A fresh collector per triplet keeps the texts of one triplet from being repeated under the
    // prefix of the next.
    TripletWarnings warnings;
    warnings.CheckPoints(*t.points1, *t.points2, PointSource::Detection);
    warnings.CheckMatches(*t.points1, *t.points2, t.matchesBeforeFilter, t.matchesAfterFilter, PointSource::Detection);
    const std::string triplet = "triplet " + std::to_string(t.triplet) + " (views " + std::to_string(t.views[0]) + " " +
                                std::to_string(t.views[1]) + " " + std::to_string(t.views[2]) + "): ";
    for (const std::string& text : warnings.Texts()) texts.push_back(triplet + text);
  }
  return texts;
}

// Keys appear in the order they are assigned here, because ordered_json does not sort them.
// Optional parts are handled in two ways: some are written as null, others leave their key out, so
// a reader must test for the latter.
std::string FormatTracksReportJson(const TracksReport& r) {
  nlohmann::ordered_json json;
  // The double braces matter: a list of pairs that start with a string becomes an object, here
  // with the single key "list".
  json["inputs"] = {{"list", r.listPath}};
  json["source"] = r.source;
  json["views"] = r.views;
  json["closed"] = r.closed;
  json["subpixel"] = r.subpixel;
  // Detector, matcher and parameters are known only when the triplets ran in this job; otherwise
  // the report names the run folders the matches came from.
  if (r.choice) {
    json["jobs"] = r.jobs;
    json["detector"] = r.choice->detector;
    json["matcher"] = r.choice->matcher;
    json["filter"] = r.choice->filter;
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    for (const auto& [name, value] : ParameterValues(r.choice->parameters, kPipelineParameters)) {
      // A threshold a count replaced was not used: each view's chosen one is listed below.
      if ((name == "harris-threshold1" && r.counts.ByCount(0)) || (name == "harris-threshold2" && r.counts.ByCount(1))) {
        continue;
      }
      parameters[name] = value;
    }
    if (r.counts.perMegapixel) parameters["corners-per-megapixel"] = *r.counts.perMegapixel;
    for (size_t k = 0; k < 2; ++k) {
      // Index k is 0 or 1, the option names count from 1: "max-corners1" and "max-corners2".
      if (r.counts.maxCorners[k]) parameters["max-corners" + std::to_string(k + 1)] = *r.counts.maxCorners[k];
    }
    json["parameters"] = parameters;
  } else {
    json["run_folders"] = r.runFolders;
  }
  nlohmann::ordered_json triplets = nlohmann::ordered_json::array();
  for (const TripletRecord& t : r.triplets) {
    nlohmann::ordered_json entry;
    entry["triplet"] = t.triplet;
    entry["views"] = t.views;
    // Both arms are spelled as ordered_json because the conditional operator needs one common
    // type.
    entry["points1"] = t.points1 ? nlohmann::ordered_json(*t.points1) : nlohmann::ordered_json(nullptr);
    entry["points2"] = t.points2 ? nlohmann::ordered_json(*t.points2) : nlohmann::ordered_json(nullptr);
    entry["matches_before_filter"] = t.matchesBeforeFilter;
    entry["matches_after_filter"] =
        t.matchesAfterFilter ? nlohmann::ordered_json(*t.matchesAfterFilter) : nlohmann::ordered_json(nullptr);
    if (t.subpixelFailed) entry["subpixel_failed"] = *t.subpixelFailed;
    if (t.subpixelScale) entry["subpixel_scale"] = *t.subpixelScale;
    if (t.thresholdsByCount[0] || t.thresholdsByCount[1]) {
      // The pair is written whole once either threshold is known, with null for the other, so
      // position 0 remains image 1 and position 1 image 2.
      entry["harris_thresholds_by_count"] = {Threshold(t.thresholdsByCount[0]), Threshold(t.thresholdsByCount[1])};
    }
    entry["times_ms"] = Times(t.stageMilliseconds);
    // Must follow the assignment above, which replaces the whole object.
    entry["times_ms"]["total"] = t.totalMilliseconds;
    triplets.push_back(entry);
  }
  json["triplets"] = triplets;
  const std::vector<ViewThresholds> thresholds = ThresholdsByView(r);
  if (!thresholds.empty()) {
    nlohmann::ordered_json views = nlohmann::ordered_json::array();
    for (const ViewThresholds& view : thresholds) {
      views.push_back({{"view", view.view}, {"as_image1", Threshold(view.asImage1)}, {"as_image2", Threshold(view.asImage2)}});
    }
    json["harris_thresholds_by_count"] = views;
  }
  json["linking"] = {{"tolerance_px", r.linkTolerance},
                     {"matches", r.matches},
                     {"links", r.links},
                     {"conflicts", {{"groups_dropped", r.conflictingGroups}, {"matches_dropped", r.conflictingMatches}}},
                     {"tracks", r.linkedTracks}};
  nlohmann::ordered_json byLength = nlohmann::ordered_json::object();
  // JSON keys are strings, and the ordered type keeps the order of the loop; a sorting one would
  // put "10" before "2".
  for (const auto& [length, count] : r.scores.byLength) byLength[std::to_string(length)] = count;
  nlohmann::ordered_json tracks;
  // "linked" counts the tracks before any were dropped for their error, "written" those that were
  // scored and saved.
  tracks["linked"] = r.linkedTracks;
  tracks["without_point"] = r.withoutPoint;
  tracks["max_track_error"] = Number(r.maxTrackError);
  tracks["above_max_error"] = r.aboveMaxError;
  tracks["written"] = r.scores.tracks;
  tracks["by_length"] = byLength;
  tracks["at_least_5_views"] = TracksWithAtLeast(r.scores, 5);
  tracks["rms_px"] = {{"median", Number(r.scores.rmsMedian)}, {"p95", Number(r.scores.rms95)}, {"max", Number(r.scores.rmsMax)}};
  json["tracks"] = tracks;
  json["warnings"] = r.warnings;
  json["times_ms"] = Times(r.stageMilliseconds);
  json["wall_seconds"] = r.wallSeconds;
  json["cpu_seconds"] = r.cpuSeconds;
  json["output_files"] = r.outputFiles;
  json["provenance"] = r.provenance;
  return JsonText(json);
}

// Builds the text in one stream and returns it without printing. Clauses that would say nothing,
// such as an unused error bound or zero tracks without a point, are left out.
std::string FormatTracksSummary(const TracksReport& r) {
  std::ostringstream out;
  int matches = 0;
  // Without a filter there is no count after it, so the matcher's own count stands for the
  // triplet.
  for (const TripletRecord& t : r.triplets) matches += t.matchesAfterFilter ? *t.matchesAfterFilter : t.matchesBeforeFilter;
  out << "Sequence: " << r.views << " views, " << r.triplets.size() << " triplets" << (r.closed ? " (closed)" : "")
      << (r.source == "runs" ? ", matches read from run folders" : "")
      << (r.subpixel ? ", positions refined to sub-pixel" : "") << "\n";
  const std::vector<ViewThresholds> thresholds = ThresholdsByView(r);
  if (!thresholds.empty()) {
    out << "Harris thresholds chosen by count (view: threshold, or as image 1 / as image 2):";
    for (size_t n = 0; n < thresholds.size(); ++n) {
      const ViewThresholds& view = thresholds[n];
      out << (n ? ", " : " ") << view.view << ": " << (view.asImage1 ? ThresholdText(*view.asImage1) : "-");
      // One number stands for both roles when they agree. The optionals are compared as a whole,
      // so a missing side counts as different: a first view reads "0: 0.5 / -", a last one "9: - /
      // 0.5".
      if (view.asImage2 != view.asImage1) out << " / " << (view.asImage2 ? ThresholdText(*view.asImage2) : "-");
    }
    out << "; 'run' on a triplet finds the same points with those of its views 1 and 2 as --harris-threshold1/2\n";
  }
  out << "Matches: " << matches << " in all triplets, " << r.links << " links (tolerance " << r.linkTolerance
      << " px), " << r.conflictingGroups << " conflicting groups dropped (" << r.conflictingMatches << " matches)\n";
  out << "Tracks: " << r.scores.tracks << " written";
  if (r.maxTrackError) out << " (" << r.aboveMaxError << " of " << r.linkedTracks << " above " << *r.maxTrackError << " px dropped)";
  if (r.withoutPoint) out << ", " << r.withoutPoint << " without a triangulated point";
  out << "\nBy length:";
  // The comma after each length leads on to the "5 or more" clause, which closes the line even
  // when the list is empty.
  for (const auto& [length, count] : r.scores.byLength) out << " " << length << ": " << count << ",";
  out << " 5 or more: " << TracksWithAtLeast(r.scores, 5) << "\n";
  out << "Reprojection RMS: median " << Pixels(r.scores.rmsMedian) << ", 95th percentile " << Pixels(r.scores.rms95)
      << ", max " << Pixels(r.scores.rmsMax) << "\n";
  char time[96];
  // snprintf gives two fixed decimals without changing the number format of the stream.
  std::snprintf(time, sizeof time, "Time: %.2f s wall, %.2f s CPU\n", r.wallSeconds, r.cpuSeconds);
  out << time;
  out << "Written to " << r.outputFolder << ":";
  for (const std::string& file : r.outputFiles) out << " " << file;
  out << "\n";
  return out.str();
}

}  // namespace tessaly::cli
