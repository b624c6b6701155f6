#pragma once
// What every fuzz target holds its input to: a refused input gets one line
// naming the place (a message with a newline would print as two), and a
// loaded one runs without a fault. A broken promise aborts, which the fuzzer
// records as a crash with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void expectOneLine(const std::string& message) {
  if (message.empty() || message.find_first_of("\r\n") != std::string::npos) {
    std::fprintf(stderr, "a refusal that is not one line: \"%s\"\n", message.c_str());
    std::abort();
  }
}

}  // namespace fuzz
