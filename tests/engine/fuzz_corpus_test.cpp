// The fuzz targets' seeds as ordinary cases, so that every build runs them
// through the kernels of each instruction set (the Windows build under Wine
// included, where libFuzzer is not): each extraction seed as it is, and its
// source repeated past several of the reader's blocks, against the reference
// model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "extract_rules.h"
#include "reference_model.h"
#include "temp_folder.h"
#include "text_encoding.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The seed's settings and source, read as the extraction target reads them:
// four settings and a read pattern, each ended by 0x1F, then the source;
// with fewer fields the whole seed is the source.
struct Seed {
  ExtractSettings settings;
  std::string source;
};

Seed Parse(std::string_view data) {
  std::string_view fields[5];
  std::string_view rest = data;
  for (auto& field : fields) {
    const std::size_t end = rest.find('\x1F');
    if (end == std::string_view::npos) return {.settings = {}, .source = std::string(data)};
    field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  return {{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])},
          std::string(rest)};
}

TEST(FuzzCorpus, ExtractionSeedsGiveTheReferenceOutput) {
  const fs::path corpus = fs::path(QUORVEL_FUZZ_CORPUS) / "extract";
  int seeds = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    const Seed seed = Parse(testing::ReadFile(entry.path()));
    if (!PlanOf(seed.settings)) continue;  // refused settings run nothing
    ++seeds;
    const reference::Settings typed{seed.settings.startLine, seed.settings.endLine, seed.settings.startColumn,
                                    seed.settings.length};
    // A mark stays in front; the text after it is repeated, ending each copy
    // with CR LF so that its lines stay lines, to about 1 MiB.
    const TextFormat format = reference::FormatOf(seed.source);
    const std::size_t markSize = ByteOrderMark(format).size();
    const std::string body = seed.source.substr(markSize) + reference::LineEnd(format.encoding);
    std::string large = seed.source.substr(0, markSize);
    while (large.size() < (1u << 20)) large += body;
    for (const std::string& source : {seed.source, large}) {
      EXPECT_TRUE(ExtractText(source, seed.settings) == reference::Extract(source, typed))
          << entry.path().filename() << ", " << source.size() << " bytes";
    }
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << corpus;
}

}  // namespace
}  // namespace quorvel
