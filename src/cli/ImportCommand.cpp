// tessaly-cli import: the posed images of a COLMAP sparse model as this tool's camera matrices and a
// sequence list, so that 'tracks' and 'run' can work on photographs that COLMAP has reconstructed. The
// import itself is the pipeline's (pipeline/ColmapImport.h); this file reads the options and prints.

#include <iostream>

#include "cli/Command.h"
#include "cli/Options.h"
#include "files/MessageText.h"
#include "pipeline/ColmapImport.h"
#include "pipeline/ParameterTable.h"
#include "pipeline/RequestError.h"

namespace tessaly::cli {
namespace {

// Imports a COLMAP model as camera matrices and a sequence list. The options are parsed, packed
// into one request and handed to ImportColmap, which does the reading and writing. Its warnings
// are printed on stderr before the summary on stdout, and they do not change the exit code of 0.
int RunImport(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli import --format colmap --from MODEL --images DIR --out OUT [--overwrite]",
      "Reads the registered images of a COLMAP sparse model (cameras.bin and images.bin, or the .txt\n"
      "files) and writes into OUT a camera matrix per image, OUT/cameras/NAME.P, in this tool's pixel\n"
      "convention (the centre of the top-left pixel at (0, 0), where COLMAP puts it at (0.5, 0.5)), and\n"
      "OUT/sequence.txt, the list 'tracks' reads: 'IMAGE CAMERA.P' per image in the order of the image\n"
      "names, IMAGE the file in DIR (the folder COLMAP was given as --image_path). A camera matrix holds\n"
      "no lens distortion: the models SIMPLE_PINHOLE and PINHOLE are taken (and the radial and OpenCV\n"
      "ones whose distortion is 0); for others, undistort first with 'colmap image_undistorter' and\n"
      "import its sparse/ with --images from its images/.");
  options.Value("format", "NAME", "colmap")
      .Value("from", "MODEL", "the folder of the sparse model (for instance sparse/0)")
      .Value("images", "DIR", "the folder of the model's images")
      .Value("out", "OUT", "folder for the cameras and the list (created if missing)")
      .Flag("overwrite", "replace the list and cameras of an earlier import in OUT");
  if (!options.Parse(args)) return 0;
  // The option has one accepted value, and any other is refused before the model is opened.
  if (options.Get("format") != "colmap") throw UsageError("--format must be colmap");
  // The fields are filled by position: model, images folder, output folder, overwrite. Three of
  // them are paths given as text, so swapping two would still compile.
  const ColmapImportRequest request{options.Get("from"), options.Get("images"), options.Get("out"),
                                    options.Given("overwrite")};
  const ColmapImportResult result = ImportColmap(request);

  for (const std::string& warning : result.warnings) {
    // The pipeline's warnings refer to settings by keyword. The callback puts "--" before the
    // option name of each keyword, so the user reads the spelling of the command line.
    const std::string text =
        SpellKeywords(warning, [](const std::string& keyword) { return "--" + OptionName(keyword); });
    // Escaping comes last, over the finished text. The line break is added outside the call, so it
    // stays a real one.
    std::cerr << EscapeControlCharacters("warning: " + text) << "\n";
  }
  // The number of images appears twice because one camera matrix is written per image. The cameras
  // counted in brackets are those of the model, which images can share: 50 images from 1 camera
  // give 50 matrices.
  std::cout << "Imported " << result.images << " images of " << request.model << " ("
            << (result.binary ? "binary" : "text") << " model, " << result.cameras
            << (result.cameras == 1 ? " camera" : " cameras") << ") to " << request.out
            << ":\n  sequence.txt (images in name order), cameras/ (" << result.images << " camera matrices)\n";
  return 0;
}

// Runs during static initialisation and ties the name "import" to RunImport.
const CommandRegistrar registrar({"import", "read the posed images of a COLMAP model as cameras and a sequence list",
                                  RunImport});

}  // namespace
}  // namespace tessaly::cli
