#include "cli/TracksReport.h"

#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tessaly::cli {

namespace {

nlohmann::json Number(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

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

}  // namespace

int TracksWithAtLeast(const TrackScores& scores, int views) {
  int count = 0;
  for (const auto& [length, tracks] : scores.byLength) count += length >= views ? tracks : 0;
  return count;
}

std::string FormatTracksReportJson(const TracksReport& r) {
  nlohmann::ordered_json json;
  json["source"] = r.source;
  json["views"] = r.views;
  json["closed"] = r.closed;
  json["subpixel"] = r.subpixel;
  if (r.choice) {
    json["jobs"] = r.jobs;
    json["detector"] = r.choice->detector;
    json["matcher"] = r.choice->matcher;
    json["filter"] = r.choice->filter;
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    for (const auto& [name, value] : ParameterValues(r.choice->parameters, kPipelineParameters)) parameters[name] = value;
    json["parameters"] = parameters;
  } else {
    json["run_folders"] = r.runFolders;
  }
  nlohmann::ordered_json triplets = nlohmann::ordered_json::array();
  for (const TripletRecord& t : r.triplets) {
    nlohmann::ordered_json entry;
    entry["triplet"] = t.triplet;
    entry["views"] = t.views;
    entry["points1"] = t.points1;
    entry["points2"] = t.points2;
    entry["matches_before_filter"] = t.matchesBeforeFilter;
    entry["matches_after_filter"] =
        t.matchesAfterFilter ? nlohmann::ordered_json(*t.matchesAfterFilter) : nlohmann::ordered_json(nullptr);
    if (t.subpixelFailed) entry["subpixel_failed"] = *t.subpixelFailed;
    entry["times_ms"] = Times(t.stageMilliseconds);
    entry["times_ms"]["total"] = t.totalMilliseconds;
    triplets.push_back(entry);
  }
  json["triplets"] = triplets;
  json["linking"] = {{"tolerance_px", r.linkTolerance},
                     {"matches", r.matches},
                     {"links", r.links},
                     {"conflicts", {{"groups_dropped", r.conflictingGroups}, {"matches_dropped", r.conflictingMatches}}},
                     {"tracks", r.linkedTracks}};
  nlohmann::ordered_json byLength = nlohmann::ordered_json::object();
  for (const auto& [length, count] : r.scores.byLength) byLength[std::to_string(length)] = count;
  nlohmann::ordered_json tracks;
  tracks["linked"] = r.linkedTracks;
  tracks["without_point"] = r.withoutPoint;
  tracks["max_track_error"] = Number(r.maxTrackError);
  tracks["above_max_error"] = r.aboveMaxError;
  tracks["written"] = r.scores.tracks;
  tracks["by_length"] = byLength;
  tracks["at_least_5_views"] = TracksWithAtLeast(r.scores, 5);
  tracks["rms_px"] = {{"median", Number(r.scores.rmsMedian)}, {"p95", Number(r.scores.rms95)}, {"max", Number(r.scores.rmsMax)}};
  json["tracks"] = tracks;
  json["times_ms"] = Times(r.stageMilliseconds);
  json["wall_seconds"] = r.wallSeconds;
  json["cpu_seconds"] = r.cpuSeconds;
  json["output_files"] = r.outputFiles;
  return json.dump(2) + "\n";
}

std::string FormatTracksSummary(const TracksReport& r) {
  std::ostringstream out;
  int matches = 0;
  for (const TripletRecord& t : r.triplets) matches += t.matchesAfterFilter ? *t.matchesAfterFilter : t.matchesBeforeFilter;
  out << "Sequence: " << r.views << " views, " << r.triplets.size() << " triplets" << (r.closed ? " (closed)" : "")
      << (r.source == "runs" ? ", matches read from run folders" : "")
      << (r.subpixel ? ", positions refined to sub-pixel" : "") << "\n";
  out << "Matches: " << matches << " in all triplets, " << r.links << " links (tolerance " << r.linkTolerance
      << " px), " << r.conflictingGroups << " conflicting groups dropped (" << r.conflictingMatches << " matches)\n";
  out << "Tracks: " << r.scores.tracks << " written";
  if (r.maxTrackError) out << " (" << r.aboveMaxError << " of " << r.linkedTracks << " above " << *r.maxTrackError << " px dropped)";
  if (r.withoutPoint) out << ", " << r.withoutPoint << " without a triangulated point";
  out << "\nBy length:";
  for (const auto& [length, count] : r.scores.byLength) out << " " << length << ": " << count << ",";
  out << " 5 or more: " << TracksWithAtLeast(r.scores, 5) << "\n";
  out << "Reprojection RMS: median " << Pixels(r.scores.rmsMedian) << ", 95th percentile " << Pixels(r.scores.rms95)
      << ", max " << Pixels(r.scores.rmsMax) << "\n";
  char time[96];
  std::snprintf(time, sizeof time, "Time: %.2f s wall, %.2f s CPU\n", r.wallSeconds, r.cpuSeconds);
  out << time;
  out << "Written to " << r.outputFolder << ":";
  for (const std::string& file : r.outputFiles) out << " " << file;
  out << "\n";
  return out.str();
}

}  // namespace tessaly::cli
