#include "utf8_prefix.h"

namespace quorvel {

#if defined(__x86_64__)
namespace avx2 {
Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size);
}

Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size) {
  if (__builtin_cpu_supports("avx2")) return avx2::ValidUtf8Prefix(text, size);
  return Utf8Prefix{0, false};
}
#else
Utf8Prefix ValidUtf8Prefix(const char*, std::size_t) { return Utf8Prefix{0, false}; }
#endif

}  // namespace quorvel
