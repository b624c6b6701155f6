#include "host/digest.h"

#include <cstdio>

namespace host {

void LineDigest::add(std::string_view line) {
  constexpr std::uint64_t Prime = 0x100000001b3ULL;
  const auto* c = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = c + line.size();
  // Four bytes a step: a match digests a line per order.
  for (; end - c >= 4; c += 4) {
    hash_ = (hash_ ^ c[0]) * Prime;
    hash_ = (hash_ ^ c[1]) * Prime;
    hash_ = (hash_ ^ c[2]) * Prime;
    hash_ = (hash_ ^ c[3]) * Prime;
  }
  for (; c != end; ++c) hash_ = (hash_ ^ *c) * Prime;
  hash_ = (hash_ ^ static_cast<unsigned char>('\n')) * Prime;
}

std::string hexDigest(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace host
