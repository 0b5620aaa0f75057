// Writing a file whole or not at all.
//
// The bytes go to a new temporary file in the target's folder, which is then
// renamed over the target. Readers see either the old file or the complete
// new one, never a part; a failed write removes its temporary file.
//
// A process killed while writing leaves its temporary file behind (hidden,
// named .quorvel-PID-STAMP-N.tmp). It is never listed or read, and later
// writes leave it alone: they cannot tell it from the file of a write that
// another process is making at that moment.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Replaces (or creates) the file at `path` with `bytes`. Returns 0, or the
// errno of the step that failed.
int WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace quorvel
