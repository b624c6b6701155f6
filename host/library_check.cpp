#include "host/library_check.h"

#include <elf.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/real_seat.h"

namespace host {
namespace {

#if defined(__x86_64__)
constexpr int HostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int HostMachine = EM_AARCH64;
#else
#error "no ELF machine known for this architecture"
#endif

struct Exports {
  bool newAIModule = false;
  bool gameInit = false;
};

// The symbols dlsym would find by name: defined, global or weak, not hidden.
Exports exportsOf(Elf* elf) {
  Exports found;
  for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section)) != nullptr;) {
    GElf_Shdr header;
    if (!gelf_getshdr(section, &header) || header.sh_type != SHT_DYNSYM || header.sh_entsize == 0) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (!data) continue;
    const std::size_t count = header.sh_size / header.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Sym symbol;
      if (!gelf_getsym(data, int(i), &symbol) || symbol.st_shndx == SHN_UNDEF) continue;
      const int binding = GELF_ST_BIND(symbol.st_info);
      if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
      const int visibility = GELF_ST_VISIBILITY(symbol.st_other);
      if (visibility == STV_HIDDEN || visibility == STV_INTERNAL) continue;
      const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
      if (!name) continue;
      if (std::strcmp(name, "newAIModule") == 0) found.newAIModule = true;
      if (std::strcmp(name, "gameInit") == 0) found.gameInit = true;
    }
  }
  return found;
}

}  // namespace

ModuleKind checkBotLibrary(const std::string& path) {
  const auto refuse = [&](const std::string& why) { return std::invalid_argument(path + ": " + why); };
  // Not blocking, so that a named pipe is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw refuse(std::string("cannot load the library (") + std::strerror(errno) + ")");
  struct Closer {
    int fd;
    Elf* elf = nullptr;
    ~Closer() {
      if (elf) elf_end(elf);
      ::close(fd);
    }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw refuse("cannot load the library (not a file)");
  if (elf_version(EV_CURRENT) == EV_NONE) throw std::runtime_error("libelf: " + std::string(elf_errmsg(-1)));
  closer.elf = elf_begin(fd, ELF_C_READ, nullptr);
  GElf_Ehdr header;
  if (!closer.elf || elf_kind(closer.elf) != ELF_K_ELF || !gelf_getehdr(closer.elf, &header))
    throw refuse("cannot load the library (not an ELF file)");
  if (header.e_type != ET_DYN) throw refuse("cannot load the library (not a shared library)");
  if (header.e_machine != HostMachine || gelf_getclass(closer.elf) != ELFCLASS64)
    throw refuse("cannot load the library (built for another machine)");
  const Exports exports = exportsOf(closer.elf);
  if (exports.gameInit) {
    if (!exports.newAIModule)
      throw refuse("exports gameInit but no newAIModule, so it is no module of the real framework");
    realSeatPath(path);
    return ModuleKind::RealFramework;
  }
  if (!exports.newAIModule)
    throw refuse("the library exports neither newAIModule nor gameInit (no bot module)");
  return ModuleKind::Ours;
}

}  // namespace host
