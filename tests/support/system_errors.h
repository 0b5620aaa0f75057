// The system's codes for the errors that the tests provoke, on the platform
// they run on.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace quorvel::testing {

#ifdef _WIN32
inline constexpr int kNoSuchFile = ERROR_FILE_NOT_FOUND;
inline constexpr int kNoSuchFolder = ERROR_PATH_NOT_FOUND;  // also a folder on the way
inline constexpr int kNotAFolder = ERROR_DIRECTORY;         // a file named as a folder
#else
inline constexpr int kNoSuchFile = ENOENT;
inline constexpr int kNoSuchFolder = ENOENT;
inline constexpr int kNotAFolder = ENOTDIR;
#endif

}  // namespace quorvel::testing
