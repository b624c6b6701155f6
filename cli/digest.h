#pragma once
// The one digest of the host's outputs: FNV-1a 64 over lines, each followed by
// a newline. A match digests its order lines, the bench the match digests.

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

class LineDigest {
 public:
  void add(std::string_view line);
  std::uint64_t value() const { return hash_; }
  std::string hex() const;  // 16 lower-case hex digits

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace cli
