/*
 * Converts text between UTF-8 and UTF-16 one character at a time, and uses that to give the
 * command line and the working directory as UTF-8. The two converters are written by hand because
 * a lone surrogate must pass through both, where strict conversion would replace it.
 * ProgramArguments and WorkingDirectory ask Windows for wide text and pass it through
 * Utf8FromWide.
 */
#include "wide_text.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

namespace quorvel {

static_assert(sizeof(wchar_t) == 2, "wide text is UTF-16 (Windows)");

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void PutUnit(std::wstring& into, std::uint32_t unit) { into.push_back(static_cast<wchar_t>(unit)); }

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring wide;
  // No sequence gives more units than it has bytes: four bytes make two units, a bad byte one.
  wide.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    // The smallest value that needs this length; anything below it is overlong, as E0 80 80, which
    // decodes to 0, under 0x800.
    std::uint32_t least = 0;
    if (lead < 0x80) {
      length = 1, point = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4, point = lead & 0x07, least = 0x10000;
    }
    // Tested before the loop reads on, so a sequence cut off by the end is never read past it.
    bool whole = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      whole = IsContinuation(next);
      point = point << 6 | (next & 0x3F);
    }
    if (!whole || point < least || point > 0x10FFFF) {
      PutUnit(wide, 0xFFFD);
      // Only one byte is passed, so the next is tried as a lead: E2 82 41 gives U+FFFD twice, then
      // "A".
      ++i;
      continue;
    }
    if (point >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
      PutUnit(wide, 0xD800 + ((point - 0x10000) >> 10));
      PutUnit(wide, 0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      PutUnit(wide, point);  // a surrogate here is a lone one, kept as it came
    }
    i += length;
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string utf8;
  utf8.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    std::uint32_t point = static_cast<std::uint16_t>(wide[i]);
    // A high surrogate without a low one after it stays as it is and takes the three-byte branch
    // below.
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < wide.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (point < 0x80) {
      utf8.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | point >> 6));
      utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | point >> 12));
      utf8.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | point >> 18));
      utf8.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return utf8;
}

std::vector<std::string> ProgramArguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // A null result leaves the list empty.
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

std::string WorkingDirectory() {
  // The first call counts the terminating null and the second does not, so for C:\work the sizes
  // are 8, then 7.
  std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return Utf8FromWide(folder);
}

}  // namespace quorvel
