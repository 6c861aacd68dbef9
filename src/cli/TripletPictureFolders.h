#pragma once
// The folders of the result pictures 'tracks --pictures' writes, one per triplet: DIR/triplet-NNN/ (the
// triplet's number, three digits or more) holding corners-1.png, corners-2.png, matches-1-2.png and
// matches-2-3.png.

#include <string>

namespace tessaly::cli {

// The pictures folder of triplet t in folder.
std::string TripletPictureFolder(const std::string& folder, int t);

// Removes the pictures folders of an earlier job that this one does not write (triplet `written` and
// on): only folders named as ours that hold nothing but our pictures, so that nothing of the user's is
// touched. Throws InputError naming a folder that cannot be removed.
void RemoveStalePictureFolders(const std::string& folder, int written);

}  // namespace tessaly::cli
