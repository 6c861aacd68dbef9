// tessaly-cli export: a finished run in the formats of the reconstruction tools, COLMAP's database and
// text model, or the triangulated points as a PLY cloud. The export itself is the pipeline's
// (pipeline/ColmapExport.h, pipeline/PlyExport.h); this file reads the options and prints the result.

#include <filesystem>
#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "pipeline/ColmapExport.h"
#include "pipeline/PlyExport.h"

namespace tessaly::cli {
namespace {

// Turns the options of an export into a request for the pipeline and prints what came of it.
// RunExport parses and checks the format, SourceFromOptions collects where the matches or tracks
// come from, and then ExportPly or ExportColmap does the work. The matching print function reports
// the result and supplies the exit code. For COLMAP with a model it also prints shell commands to
// go on with; they are shown to the user, not run here.
ExportSource SourceFromOptions(const Options& options) {
  ExportSource source;
  source.folder = options.Get("from");
  // Images, cameras and list are set only when given. Otherwise the fields keep their defaults,
  // which leaves the choice to the names in the report, as the help promises.
  if (options.Given("images")) source.images = options.GetAll("images");
  if (options.Given("cameras")) source.cameras = options.GetAll("cameras");
  if (options.Given("list")) source.list = options.Get("list");
  return source;
}

// A path as one word of a POSIX shell: as it is when it holds only safe characters, else in single
// quotes (a quote inside written '\''), so that the printed commands run as printed.
std::string ShellWord(const std::string& path) {
  // The empty path needs its own test, because a search for forbidden characters finds none in it.
  // It is written as '' so that it still counts as one word; bare, it would vanish from the
  // command and shift the arguments after it. A space, a $ or a ~ also leads to quotes.
  const bool safe = !path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                           "0123456789/._-+,:@%=") == std::string::npos;
  if (safe) return path;
  std::string word = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word opened again: it's becomes 'it'\''s'.
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

int PrintColmapExport(const ColmapExportResult& result, const std::string& from, const std::string& out) {
  std::cout << "Exported " << result.exported << " " << result.what << " of " << from << " ("
            << (result.subpixel ? "sub-pixel" : "whole-pixel") << " positions) to " << out << ":\n"
            << "  database.db: " << result.images << " images, " << result.imagePairs << " image pairs\n";
  // The commands need the known poses as their input model, so without one just the database is
  // reported.
  if (result.model) {
    std::cout << "  sparse/: cameras.txt images.txt points3D.txt (the known poses)\n"
              << "Triangulate with the poses and intrinsics held fixed:\n";
    // Quoted once as a whole path and used twice, so that mkdir and --output_path name the same
    // folder. The export does not create it here; the printed mkdir does.
    const std::string model = ShellWord((std::filesystem::path(out) / "triangulated").string());
    // The three --Mapper options set to 0 keep bundle adjustment from changing the intrinsics, in
    // line with the heading "held fixed" above the commands.
    std::cout << "  mkdir -p " << model << "\n"
              << "  colmap point_triangulator --database_path " << ShellWord(result.databasePath)
              << " --image_path " << ShellWord(result.imageRoot) << " --input_path " << ShellWord(result.modelPath)
              << " --output_path " << model
              << " --Mapper.ba_refine_focal_length 0 --Mapper.ba_refine_principal_point 0"
                 " --Mapper.ba_refine_extra_params 0\n";
  }
  // Warnings go to stderr and leave the exit code at 0, so stdout holds only the summary and the
  // commands.
  for (const std::string& warning : result.warnings) std::cerr << "tessaly-cli export: " << warning << "\n";
  return 0;
}

int PrintPlyExport(const PlyExportResult& result) {
  std::cout << "Wrote " << result.points << " points to " << result.path << " (x y z, views, error = RMS "
            << "reprojection error in px)";
  // Matches or tracks without a point are mentioned only when there are some; they do not make the
  // export fail.
  if (result.failed > 0) std::cout << "; " << result.failed << " " << result.what << " could not be triangulated";
  std::cout << "\n";
  return 0;
}

int RunExport(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli export --format colmap|ply --from DIR --out OUT [--overwrite]\n"
      "       [--images A B C] [--cameras P1 P2 P3] (a run's folder) | [--list SEQ.txt] (a tracks folder)",
      "Writes the matches of a finished run (the folder of 'tessaly-cli run'), or the tracks of a finished\n"
      "'tessaly-cli tracks' (with the sequence list it ran on), for reconstruction tools.\n"
      "colmap: OUT/database.db in COLMAP's schema (cameras, images, keypoints, matches and two-view\n"
      "geometries, keypoints with the top-left pixel centre at (0.5, 0.5)) and, when every camera is a\n"
      "pinhole K [R | t] without skew, OUT/sparse/ with the known poses as a text model, ready for\n"
      "'colmap point_triangulator'. ply: OUT/points.ply, each match or track triangulated from its\n"
      "views, with its RMS reprojection error. Sub-pixel positions (matches-subpixel.txt) are used when\n"
      "the run wrote them. A run's images and cameras, and a tracks job's sequence list, are those its\n"
      "report names unless given here.");
  // The trailing 3 makes --images and --cameras take three values each, which GetAll returns
  // together; the empty string before it is the default.
  options.Value("format", "NAME", "colmap or ply")
      .Value("from", "DIR", "the output folder of a finished run or tracks job")
      .Value("out", "DIR", "folder for the export (created if missing)")
      .Value("images", "FILE", "a run's three images, in place of those its report names", "", 3)
      .Value("cameras", "P", "a run's three cameras, in place of those its report names", "", 3)
      .Value("list", "SEQ.txt", "the sequence list a tracks folder was made from (default: the one its report names)")
      .Flag("overwrite", "replace the database and model of an earlier export in OUT");
  if (!options.Parse(args)) return 0;
  const std::string format = options.Get("format"), out = options.Get("out");
  // Checked before any request is built, so a mistyped format touches neither the run's folder nor
  // OUT.
  if (format != "colmap" && format != "ply") throw UsageError("--format must be colmap or ply, not '" + format + "'");

  // The PLY request consists of the source and the folder; --overwrite is passed on only in the
  // COLMAP request below.
  if (format == "ply") return PrintPlyExport(ExportPly({SourceFromOptions(options), out}));
  // Kept in a variable because its source folder is needed again for the summary after the export.
  const ColmapExportRequest request{SourceFromOptions(options), out, options.Given("overwrite")};
  return PrintColmapExport(ExportColmap(request), request.source.folder, out);
}

// Created before main starts, which is how the command becomes known by its name.
const CommandRegistrar registrar({"export", "write a run's matches or a sequence's tracks for COLMAP, or as PLY points",
                                  RunExport});

}  // namespace
}  // namespace tessaly::cli
