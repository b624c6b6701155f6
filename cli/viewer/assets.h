#pragma once
// The viewer page's template files (cli/viewer/), built into the program by
// cmake/embed_files.cmake.

#include <string_view>

namespace cli::viewer {

extern const std::string_view Html;
extern const std::string_view Css;
extern const std::string_view Js;

}  // namespace cli::viewer
