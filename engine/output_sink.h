// Where an output's bytes go while a source is extracted.
//
// `text` holds the newest part of the output. Once that reaches `hold`
// bytes, the extraction hands it to `spill` (which writes it on, to the
// output's file) and goes on with an empty text, so an output of any size
// takes no more than about `hold` bytes and a block. The output is the bytes
// spilled, in order, followed by `text`; without a spill it stays whole in
// `text`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

struct OutputSink {
  std::string text;
  std::size_t hold = SIZE_MAX;
  // Takes the output's bytes from offset `at` on; returns 0, or an errno
  // that stops the extraction. Bytes at offset 0 begin the output, and
  // whatever was spilled before is void (a source read again in another
  // encoding).
  std::function<int(std::uint64_t at, std::string_view bytes)> spill;
  std::uint64_t spilled = 0;  // bytes handed to spill
  int error = 0;              // the errno of a spill that failed, or 0

  // Begins the output anew with `head`.
  void Begin(std::string_view head) {
    text.assign(head);
    spilled = 0;
    error = 0;
  }

  // Hands the text to the spill once it has reached the hold; false when a
  // spill has failed.
  bool Spill() {
    if (error == 0 && spill && text.size() >= hold) {
      error = spill(spilled, text);
      spilled += text.size();
      text.clear();
    }
    return error == 0;
  }
};

}  // namespace quorvel
