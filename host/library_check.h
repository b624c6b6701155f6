#pragma once
// Whether a file is a bot library this host can play, decided from the file
// alone (its ELF header and dynamic symbol table, read with libelf) before
// any of its code is loaded. A file that passes is the bot's: whatever goes
// wrong once its process loads it, its load included, is charged to the bot.

#include <string>

namespace host {

enum class ModuleKind { Ours, RealFramework };

// Throws std::invalid_argument, one line beginning with the path, when the
// file is not a shared library for this machine exporting newAIModule (ours)
// or gameInit and newAIModule (the real framework's, when this build has its
// seat).
ModuleKind checkBotLibrary(const std::string& path);

}  // namespace host
