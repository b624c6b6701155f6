#pragma once
// The release, set once in the build (CMakeLists.txt's project VERSION).

#include <string_view>

namespace host {

inline constexpr std::string_view Version = VANTOR_VERSION;

}  // namespace host
