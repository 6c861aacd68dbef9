#pragma once
// Qt keeps per-user runtime files in $XDG_RUNTIME_DIR and warns on stderr at every start when it is not
// set. Without one, the program uses a private folder of its own, as a login session would provide.

#include <string>

namespace tessaly::ui {

// When XDG_RUNTIME_DIR is unset or empty, sets it to a folder only this user can enter: the folder
// tmp/tessaly-runtime-UID (tmp from TMPDIR, else /tmp) if it is a real directory owned by this user
// with mode 0700 (made so if missing), else a fresh folder from mkdtemp. Returns the folder it set,
// or an empty string when it left the environment as it was.
std::string EnsurePrivateRuntimeDir();

}  // namespace tessaly::ui
