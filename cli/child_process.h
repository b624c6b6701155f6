#pragma once
// Child processes of the vantor program itself (batch games, bench matches).

#include <sys/types.h>

#include <string>
#include <vector>

namespace cli {

// The running vantor program's own path; throws std::runtime_error if it cannot be found.
std::string ownProgram();

struct ChildPipe {
  pid_t pid = -1;
  int fd = -1;  // read end of the child's standard output
};

enum class ChildStderr { Discard, IntoPipe };

// Starts `program args...` (args excludes argv[0]) with its standard output on a pipe whose read
// end the caller owns. A program that cannot be started exits 127. Throws std::runtime_error when
// the pipe or the fork fails.
ChildPipe spawnWithPipe(const std::string& program, const std::vector<std::string>& args,
                        ChildStderr stderrTo);

}  // namespace cli
