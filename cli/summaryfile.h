// Files scanrec writes besides the log: whole or not at all, and checked before the board is
// touched.
#pragma once

#include <string>

// Writes `text` to `path` whole: into a new file beside it, synced, then renamed over the name,
// so a reader never sees half a summary. Returns the system's reason on failure, else empty.
std::string WriteFileWhole(const std::string& path, const std::string& text);
// Whether a new file can be made in the folder of `path`: a probe file is created there and
// removed (permissions alone do not tell: a read-only file system, root, ACLs). The system's
// reason, or empty.
std::string FolderTakesNewFile(const std::string& path);
