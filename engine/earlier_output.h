// Outputs that an earlier run left beside their sources, told apart from the
// user's files, so that a new run replaces them instead of reading them as
// sources.
//
// Every output written beside its sources (into the listed folder, under a
// name that is not hidden) is marked as Quorvel's, best effort: the mark
// "source" (file_system.h: an extended attribute user.quorvel.source; an
// alternate data stream on Windows) holds, separated by NUL characters, the
// source's name, the output's name before it (the save prefix's last part),
// the folder the output was written in (its identity), the output's size,
// and the time the mark was made, after the output's last byte. Before it
// marks any output, a run marks the folder itself ("outputs"); where that
// fails it marks no output. A listing of a folder without that mark, as
// every folder is that no run has written into, looks at no file's mark.
// Outputs written elsewhere are not marked: only beside its source can a
// mark ever fit, and a run into another folder, as large ones are, is spared
// the cost of a mark per file.
//
// A file named N in folder D is an earlier output only when all of these
// hold; any other file, one whose mark cannot be read included, is the
// user's and a source:
//
// - it carries the mark. A copy without extended attributes (cp, a mail
//   attachment, a download) has none, nor has a new file that an editor
//   saved over the output without carrying its attributes over;
// - N is the recorded name prefix, which is not empty, followed by the
//   recorded source name X, and X is listed in D beside it (and is not
//   itself taken for an earlier output). A renamed output, or a copy under
//   another name, is a source;
// - it was written in D itself: D has the recorded identity (a folder moved
//   whole keeps it). A copy that kept its attributes (cp -a, rsync -X) is an
//   earlier output nowhere, not even in a copy of the whole folder; there it
//   is a source, and a run with the same prefix refuses to replace it;
// - it still has the recorded size, and it was last modified no later than
//   kMarkTimeSlack after the mark was made, so that an output changed in
//   place, or saved by an editor that carries extended attributes over, is a
//   source. (Only a change within that slack of the run's write, or one that
//   puts the modification time back, would go unseen.)
// - D carries the folder's mark. Outputs in a folder whose mark was removed
//   are sources, never replaced while listed.
//
// The listing (source_list.h) leaves earlier outputs out, so they are
// neither counted nor read. A run (batch_run.h) whose outputs go into the
// listed folder, under names that are not hidden, replaces a regular file
// there only when it is the earlier output of the very source being
// written, checked again as it is replaced (the file may have been edited
// since the listing); any other regular file there is refused and reported
// (WouldReplaceSource). Where the file system takes no marks, outputs stay
// unmarked and so are sources on the next listing, as any file is, and a
// run refuses to replace them, saying why the mark could not be read.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_system.h"
#include "result.h"

namespace quorvel {

// The name of an output's mark (ReadFileMark, AtomicFile::SetMark).
inline constexpr std::string_view kOutputMarkName = "source";
// The name of the mark on a folder that marked outputs were written into.
inline constexpr std::string_view kFolderMarkName = "outputs";

// How much later than the mark's time an output's modification time may be,
// for systems that set it when the file is closed or its mark is written.
inline constexpr std::chrono::seconds kMarkTimeSlack{2};

// What an output's mark records.
struct OutputMark {
  std::string source;       // the source's bare name
  std::string namePrefix;   // the output's name before the source's name
  FileIdentity folder;      // the folder the output was written in
  std::uint64_t size = 0;   // the output's bytes
  std::int64_t madeAt = 0;  // nanoseconds since the epoch
};

// The identity of `folder`, as a path to it is used (an empty one is the
// root of the file system).
Result<FileIdentity, int> FolderIdentityOf(std::string_view folder);

// Whether `folder` carries the folder's mark, and so may hold earlier
// outputs; false too when the mark cannot be read.
bool MayHoldEarlierOutputs(std::string_view folder);

// The earlier output at `path`, named `name`, in the folder of identity
// `folder`: its mark when it is one (whether the source it names is listed
// is the caller's to check), nullopt when it is not (no mark, or a mark that
// does not fit), or the error that kept the mark from being read (one is
// that the file system takes no marks).
Result<std::optional<OutputMark>, int> EarlierOutputAt(const std::string& path, std::string_view name,
                                                       const FileIdentity& folder);

// Where a run's outputs go and how they are marked: the save prefix split
// into its folder (the working directory when it has none) and the name
// prefix that each output's name begins with.
class OutputMarker {
 public:
  // `sourceFolder`: the listed folder, whose earlier outputs the run may
  // replace.
  OutputMarker(std::string_view savePrefix, std::string_view sourceFolder);

  // Whether the outputs go into the listed folder itself, under names that
  // a listing sees (not hidden).
  bool BesideSources() const { return besideSources_; }

  // Marks `file`, the output of `source` holding `size` bytes, when it goes
  // beside the sources and their folder took its mark; call after its last
  // byte. Best effort: a file system without marks leaves it unmarked, and
  // so a source on the next listing.
  void Mark(AtomicFile& file, std::string_view source, std::uint64_t size) const;

  // Whether the existing file at `outputPath`, of status `status`, where the
  // output of `source` goes, may be replaced: of the regular files only an
  // earlier output of that source; anything else that a listing never takes
  // (a folder, a pipe). Or the error that kept its mark from being read.
  Result<bool, int> MayReplace(const std::string& outputPath, const FileStatus& status, std::string_view source) const;

 private:
  std::string namePrefix_;
  std::optional<FileIdentity> folder_;  // of the outputs; empty when unknown
  bool besideSources_ = false;
  bool marking_ = false;  // beside the sources, and their folder is marked
};

}  // namespace quorvel
