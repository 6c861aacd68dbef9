#pragma once
// What a COLMAP export may do in its folder: OUT/database.db and OUT/sparse/{cameras,images,points3D}.txt
// are its own names, and --overwrite replaces what an earlier export left under them, nothing else. A
// folder, a file of another kind or a file that is no database under those names belongs to the user
// and is refused; the other contents of OUT and OUT/sparse (COLMAP's own models in sparse/0, notes) are
// never touched.

#include <string>

namespace tessaly {

// Throws InputError naming the first name the export may not write: one that is taken without
// --overwrite, or holds what no export of this tool wrote. `model`: whether sparse/ is written too.
void CheckColmapExportTargetsOrThrow(const std::string& out, bool model, bool overwrite);

// Removes what interrupted exports left (their temporary files) and, when this export writes no model
// but an earlier one did, that model's three files (and sparse/ if they were all it held), so that the
// folder never pairs a new database with an old model. Call with the folder locked and checked.
void ClearEarlierColmapExport(const std::string& out, bool model, bool overwrite);

}  // namespace tessaly
