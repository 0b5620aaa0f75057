// What the fault and edge tests check after a run, and how they measure its
// memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

// The temporary files of interrupted writes (.quorvel-*.tmp) anywhere
// under `root`.
std::vector<std::filesystem::path> TemporaryFilesUnder(const std::filesystem::path& root);

// Every regular file directly in `folder`, by name, with its bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder);

// Pieces of a file at their offsets; every other byte is zero.
using SparseContent = std::vector<std::pair<std::uint64_t, std::string>>;

// Writes a sparse file of `size` bytes: the pieces, and a hole elsewhere
// that reads as zero bytes (no disk and little time for a large file).
void WriteSparse(const std::filesystem::path& path, std::uint64_t size, const SparseContent& pieces);

// Empty when the file at `path` is `size` bytes of exactly `pieces` and
// zeros, read a block at a time; otherwise what differs.
std::string DifferenceFromSparse(const std::filesystem::path& path, std::uint64_t size, const SparseContent& pieces);

// What a child process reports after running `work`: the text it returned,
// and how far its peak resident memory rose while it ran.
struct MeasuredRun {
  bool finished = false;  // the child ran `work` to its end and exited
  std::string result;
  std::uint64_t peakGrowthBytes = 0;
};

// Runs `work` in a forked child, so that its peak memory is its own.
MeasuredRun RunInChild(const std::function<std::string()>& work);

// Starts quorvel-batch with `args` in `cwd`, its standard output and error
// written to `out` and `err` (relative to `cwd`); returns its pid.
pid_t StartBatchProgram(std::vector<std::string> args, const std::filesystem::path& cwd,
                        const std::filesystem::path& out, const std::filesystem::path& err);

inline constexpr std::uint64_t kMiB = 1024 * 1024;

}  // namespace quorvel::testing
