// Listing and ordering large folders: 100,000 names must order in well under
// a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "file_system.h"
#include "source_list.h"

namespace {

namespace fs = std::filesystem;

// Numbered names in a random order, every tenth one without a number.
std::vector<std::string> ShuffledNames(int count) {
  // For a count of 20, numbers 10 and 20 give "part 10.txt" and "part 20.txt"; the others look
  // like "7.txt".
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i)
    names.push_back(i % 10 == 0 ? "part " + std::to_string(i) + ".txt" : std::to_string(i) + ".txt");
  // The fixed seed gives each run of the same build the same order, so timings can be compared.
  std::shuffle(names.begin(), names.end(), std::mt19937(42));
  return names;
}

void BM_OrderByNumber(benchmark::State& state) {
  const std::vector<std::string> names = ShuffledNames(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Ordering changes the list, so each iteration needs a fresh shuffled one; otherwise later
    // rounds would time names already in order. Filling it is kept out of the figure.
    state.PauseTiming();
    quorvel::SourceList list;
    for (const std::string& name : names) list.fileNames.push_back(name);
    state.ResumeTiming();
    quorvel::OrderByNumber(list);
    benchmark::DoNotOptimize(list.fileNames[0].data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderByNumber)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A temporary folder of empty text files, removed at the end.
class FolderOfFiles {
 public:
  // mkdtemp writes the final name over the X's in place, hence the modifiable string. If it fails,
  // the constructor throws before path_ is set, and the destructor does not run.
  explicit FolderOfFiles(int count) {
    std::string pattern = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (const auto& name : ShuffledNames(count)) std::ofstream(path_ / name).put('x');
  }
  ~FolderOfFiles() { fs::remove_all(path_); }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

void BM_ListAndOrder(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  // Built before the loop, so creating the files is not timed, and removed when the function
  // returns, also after an error.
  const FolderOfFiles folder(static_cast<int>(count));
  for (auto _ : state) {
    quorvel::SourceList list;
    if (const int error = quorvel::ListSources(list, folder.path())) {
      state.SkipWithError(quorvel::SystemErrorText(error).c_str());
      break;
    }
    quorvel::OrderByNumber(list);
    // A listing that came up short would look faster than it is, so the count is checked in each
    // round. SkipWithError does not leave the loop by itself, hence the break.
    if (list.FileCount() != count) {
      state.SkipWithError("the listing lost files");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListAndOrder)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
