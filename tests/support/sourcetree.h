// The source tree, for tests that read committed sample files. Set by the build, for those tests
// only, as an absolute path: __FILE__ may be relative to the build folder (the compiler cache
// rewrites it), and a path compiled into every test would make each clone's builds miss the
// cache.
#pragma once

#include <filesystem>

inline const std::filesystem::path kSources = SCANBENCH_SOURCE_DIR;
