// export_colmap, export_ply and import_colmap: 'tessaly-cli export' and 'tessaly-cli import' through the
// same pipeline functions as the command line, with its option names as keywords ('from' is from_, as
// Python reserves the word), writing the same files and returning what the command line prints.

#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Bindings.h"
#include "InputError.h"
#include "pipeline/ColmapExport.h"
#include "pipeline/ColmapImport.h"
#include "pipeline/PlyExport.h"

namespace tessaly::python {

namespace py = pybind11;

namespace {

using Path = std::filesystem::path;

// Gives Python the COLMAP and PLY exports and the COLMAP import as thin wrappers around the
// pipeline functions. Each wrapper packs its keywords into a request of plain strings and flags,
// runs the pipeline with the GIL released, and copies the result struct into a dict once the GIL
// is held again. The two exports share the helpers that turn optional path keywords into an
// ExportSource. Apart from the number of paths, settings are not checked here: the pipeline
// throws, and the translator registered by BindInputError turns InputError and RequestError into
// Python exceptions. No state is kept between calls.
std::vector<std::string> PathStrings(const std::optional<std::vector<Path>>& paths, const char* keyword) {
  std::vector<std::string> strings;
  // An omitted keyword becomes an empty vector, which is how the request expresses that no paths
  // were given.
  if (!paths) return strings;
  // An empty Python list has size 0 and is refused here, so None is the only way to leave the
  // keyword out. The keyword is passed in so that the message can name images or cameras.
  if (paths->size() != 3) throw py::value_error(std::string(keyword) + " must name three files");
  for (const Path& path : *paths) strings.push_back(path.string());
  return strings;
}

// Builds the part of the request that both exports share. It does not judge whether the keywords
// suit the folder, since that depends on what the folder holds.
ExportSource SourceFromKeywords(const Path& from, const std::optional<std::vector<Path>>& images,
                                const std::optional<std::vector<Path>>& cameras, const std::optional<Path>& list) {
  ExportSource source;
  source.folder = from.string();
  source.images = PathStrings(images, "images");
  source.cameras = PathStrings(cameras, "cameras");
  // Assigned only when given, so an omitted list leaves the member at its default.
  if (list) source.list = list->string();
  return source;
}

// Copies the strings into a Python list in the same order, which matters for 'written', documented
// as ending with the database or the list file. It creates Python objects, so it must be called
// with the GIL held.
py::list StringList(const std::vector<std::string>& strings) {
  py::list list;
  for (const std::string& text : strings) list.append(text);
  return list;
}

}  // namespace

// Adds the three functions to the module. The parameters after py::kw_only() can be given by name
// only, so new options can be added there without disturbing positional calls.
void BindExport(py::module_& m) {
  m.def(
      "export_colmap",
      [](const Path& from, const Path& out, const std::optional<std::vector<Path>>& images,
         const std::optional<std::vector<Path>>& cameras, const std::optional<Path>& list, bool overwrite) {
        // Positional initialisation: the values must follow the member order of
        // ColmapExportRequest. The request holds C++ values only, so the export can use it without
        // the GIL.
        const ColmapExportRequest request{SourceFromKeywords(from, images, cameras, list), out.string(), overwrite};
        // Declared before the block so that it outlives it; the dict can be built only after the
        // GIL is back.
        ColmapExportResult result;
        {
          // Lets other Python threads run during the export. If ExportColmap throws, unwinding
          // this scope takes the GIL back before pybind11 translates the exception.
          py::gil_scoped_release release;
          result = ExportColmap(request);
        }
        // The keys are the Python interface and are independent of the member names: imagePairs
        // becomes 'image_pairs' and imageRoot becomes 'image_path'. Renaming a member must not
        // change its key.
        py::dict d;
        d["what"] = result.what;
        d["exported"] = result.exported;
        d["subpixel"] = result.subpixel;
        d["images"] = result.images;
        d["image_pairs"] = result.imagePairs;
        d["model"] = result.model;
        d["image_path"] = result.imageRoot;
        d["written"] = StringList(result.written);
        d["warnings"] = StringList(result.warnings);
        return d;
      },
      py::arg("from_"), py::arg("out"), py::kw_only(), py::arg("images") = py::none(), py::arg("cameras") = py::none(),
      py::arg("list") = py::none(), py::arg("overwrite") = false,
      "'tessaly-cli export --format colmap': the matches of a finished run (the folder of 'tessaly-cli run')\n"
      "or the tracks of a finished 'tessaly-cli tracks' (a folder with tracks.txt) for COLMAP. Writes\n"
      "out/database.db (cameras, images, keypoints with the top-left pixel centre at (0.5, 0.5), matches\n"
      "and two-view geometries) and, when every camera is a pinhole K [R | t] without skew, out/sparse/\n"
      "with the known poses as a text model for 'colmap point_triangulator'. A run's images and cameras\n"
      "(three paths each) and a tracks folder's sequence list are those its report names unless given;\n"
      "overwrite=True replaces the database and model of an earlier export. Returns a dict: 'what'\n"
      "('matches' or 'tracks'), 'exported' (how many), 'subpixel' (positions between pixel centres),\n"
      "'images', 'image_pairs', 'model' (whether sparse/ was written), 'image_path' (the folder the image\n"
      "names are relative to, COLMAP's --image_path), 'written' (the files, the database last) and\n"
      "'warnings' (the reason no model was written). Raises InputError for a\n"
      "folder, image or camera that cannot be read, cameras that do not fit (a median reprojection error\n"
      "above 2 px) or a file it may not replace, and ValueError for keywords that do not go with the\n"
      "folder (list with a run, images or cameras with tracks).");

  // Follows the same steps as export_colmap, but has no overwrite keyword and its request carries
  // none.
  m.def(
      "export_ply",
      [](const Path& from, const Path& out, const std::optional<std::vector<Path>>& images,
         const std::optional<std::vector<Path>>& cameras, const std::optional<Path>& list) {
        // Uses the same helper as export_colmap, so images, cameras and list are converted alike
        // and a wrong number of paths gives the same ValueError.
        const PlyExportRequest request{SourceFromKeywords(from, images, cameras, list), out.string()};
        PlyExportResult result;
        {
          py::gil_scoped_release release;
          result = ExportPly(request);
        }
        py::dict d;
        d["what"] = result.what;
        d["path"] = result.path;
        d["points"] = result.points;
        // Matches or tracks without a finite point are returned as a count, so a caller who needs
        // a complete cloud has to look at this value; the call does not raise for them.
        d["failed"] = result.failed;
        return d;
      },
      py::arg("from_"), py::arg("out"), py::kw_only(), py::arg("images") = py::none(), py::arg("cameras") = py::none(),
      py::arg("list") = py::none(),
      "'tessaly-cli export --format ply': out/points.ply, each match of a finished run or track of a finished\n"
      "'tessaly-cli tracks' triangulated from all its views with the cameras (x y z, views, and error, the\n"
      "RMS reprojection error in pixels). images, cameras and list as for export_colmap; a run given F and\n"
      "T needs cameras. Returns a dict: 'what', 'path', 'points' (written), 'failed' (matches or tracks\n"
      "without a finite point). Raises InputError and ValueError as export_colmap does.");

  m.def(
      "import_colmap",
      [](const Path& from, const Path& images, const Path& out, bool overwrite) {
        // Three strings stand side by side here, so swapping two of them would still compile. The
        // order must stay model folder, picture folder, output folder.
        const ColmapImportRequest request{from.string(), images.string(), out.string(), overwrite};
        ColmapImportResult result;
        {
          py::gil_scoped_release release;
          // Failures leave this call as exceptions, so the dict below is built only for an import
          // that returned normally.
          result = ImportColmap(request);
        }
        py::dict d;
        d["images"] = result.images;
        d["cameras"] = result.cameras;
        d["binary"] = result.binary;
        d["list"] = result.listPath;
        d["written"] = StringList(result.written);
        // Problems that do not stop the import arrive here as text; they are not raised as Python
        // warnings.
        d["warnings"] = StringList(result.warnings);
        return d;
      },
      py::arg("from_"), py::arg("images"), py::arg("out"), py::kw_only(), py::arg("overwrite") = false,
      "'tessaly-cli import --format colmap': the registered images of a COLMAP sparse model (from_, with\n"
      "cameras and images as .bin or .txt; images, the folder of its pictures) as out/cameras/NAME.P, a\n"
      "camera matrix per image in this tool's pixel convention, and out/sequence.txt, the list\n"
      "'tessaly-cli tracks' reads ('IMAGE CAMERA.P' per image in name order). Only cameras without lens\n"
      "distortion are taken. overwrite=True replaces an earlier import's list. Returns a dict: 'images',\n"
      "'cameras' (of the model), 'binary', 'list' (the path of sequence.txt), 'written' (the files, the\n"
      "list last) and 'warnings' (images not found in images). Raises InputError for a model that cannot\n"
      "be read or holds distortion, and for a list there already without overwrite.");
}

}  // namespace tessaly::python
