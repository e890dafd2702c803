#include "base/failure.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <memory>

namespace torvane {

namespace {

struct BuildIdQuery {
  const void* base;
  std::string hex;
};

// Reads the GNU build id note of the loaded module whose load base is query->base.
int find_build_id(dl_phdr_info* info, size_t, void* data) {
  auto* query = static_cast<BuildIdQuery*>(data);
  // The module's mapping starts at its first loadable segment.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t start = (info->dlpi_addr + ph.p_vaddr) & ~uintptr_t{0xFFF};
    if (reinterpret_cast<const void*>(start) != query->base) return 0;
    break;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    const char* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const char* name = p + sizeof(ElfW(Nhdr));
      const char* desc = name + ((note->n_namesz + 3) & ~3u);
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        for (unsigned k = 0; k < note->n_descsz; ++k)
          query->hex += fmt::format("{:02x}", static_cast<unsigned char>(desc[k]));
        return 1;
      }
      p = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return 0;
}

std::string build_id_of(const void* base) {
  BuildIdQuery query{base, {}};
  dl_iterate_phdr(find_build_id, &query);
  return query.hex;
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace

StackTrace StackTrace::capture() noexcept {
  StackTrace trace;
  trace.depth_ = backtrace(trace.frames_.data(), static_cast<int>(trace.frames_.size()));
  return trace;
}

// One line per frame: index, module and offset (what addr2line needs), the demangled name where the
// dynamic symbol table has one; each module's build id is printed once, the first time it appears.
std::string StackTrace::render() const {
  std::string out;
  std::string seen_modules;
  for (int i = 0; i < depth_; ++i) {
    Dl_info info{};
    const void* address = frames_[static_cast<size_t>(i)];
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
      out += fmt::format("{:>3}: {}\n", i, address);
      continue;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    const std::string module = slash ? slash + 1 : info.dli_fname;
    const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
    out += fmt::format("{:>3}: {}+{:#x}", i, module, offset);
    if (info.dli_sname) out += fmt::format(" ({})", demangle(info.dli_sname));
    if (seen_modules.find("\n" + module + "\n") == std::string::npos) {
      seen_modules += "\n" + module + "\n";
      const std::string id = build_id_of(info.dli_fbase);
      if (!id.empty()) out += fmt::format(" [build-id {}]", id);
    }
    out += '\n';
  }
  if (!out.empty()) out.pop_back();  // no newline after the last frame
  return out;
}

}  // namespace torvane
