#pragma once
// The one digest of the host's outputs: FNV-1a 64 over lines, each followed by
// a newline. A match digests its order lines, the bench the match digests.

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// 16 lower-case hex digits.
std::string hexDigest(std::uint64_t value);

class LineDigest {
 public:
  void add(std::string_view line);
  std::uint64_t value() const { return hash_; }
  std::string hex() const { return hexDigest(hash_); }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace host
