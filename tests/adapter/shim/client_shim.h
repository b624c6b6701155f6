#pragma once
// Included ahead of every client library source: what its one compiler let pass.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace BWAPI {
// Named in a template before its declaration.
class Command;
}  // namespace BWAPI

// A va_list parameter is a pointer on x86-64, which the library's own
// VSNPrintf (taking va_list&) cannot bind.
template <std::size_t N, typename VaList>
inline void VSNPrintf(char (&dst)[N], const char* format, VaList args) {
  std::vsnprintf(dst, N - 1, format, args);
  dst[N - 1] = '\0';
}
