#include "platform/sys/sys.h"

#include <pwd.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "reestr/host_version.h"

namespace sys {
namespace {

// An environment variable, or empty when it is not set.
std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The passwd entry of the effective user; false when there is none.
bool passwdEntry(std::string& name, std::string& home) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  name = entry.pw_name ? entry.pw_name : "";
  home = entry.pw_dir ? entry.pw_dir : "";
  return true;
}

// Bytes [offset, offset + size) of a file; false when the file is shorter.
bool readAt(std::ifstream& in, std::uint64_t offset, void* into, std::size_t size) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  return in.good();
}

// The text of the host's version note in an ELF file of this machine's class; empty when the
// file is not one or has none. Sizes are checked before anything is read, so a damaged file
// gives an empty text.
std::string versionNote(const std::filesystem::path& file) {
  constexpr std::uint64_t kMaxNote = 4096;
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in || !readAt(in, 0, &header, sizeof header)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return {};
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!readAt(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return {};
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size > (1u << 20)) return {};
  std::string nameTable(names.sh_size, '\0');
  if (!readAt(in, names.sh_offset, nameTable.data(), nameTable.size())) return {};
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= nameTable.size() ||
        std::strcmp(nameTable.c_str() + section.sh_name, reestr::kHostVersionSection) != 0 ||
        section.sh_size < sizeof(Elf64_Nhdr) || section.sh_size > kMaxNote) {
      continue;
    }
    std::string note(section.sh_size, '\0');
    if (!readAt(in, section.sh_offset, note.data(), note.size())) return {};
    Elf64_Nhdr entry{};
    std::memcpy(&entry, note.data(), sizeof entry);
    const std::size_t nameAt = sizeof entry;
    const std::size_t textAt = nameAt + (entry.n_namesz + 3) / 4 * 4;
    if (entry.n_type != reestr::kHostVersionType ||
        entry.n_namesz != sizeof(reestr::kHostVersionOwner) ||
        textAt + entry.n_descsz > note.size() ||
        std::memcmp(note.data() + nameAt, reestr::kHostVersionOwner, entry.n_namesz) != 0) {
      return {};
    }
    std::string text = note.substr(textAt, entry.n_descsz);
    return text.substr(0, text.find('\0'));
  }
  return {};
}

}  // namespace

std::string newGuid() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return "{" + std::string(text) + "}";
}

std::string computerName() {
  if (auto name = environment("COMPUTERNAME"); !name.empty()) return name;
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

std::filesystem::path hostExecutablePath() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

std::filesystem::path hostExecutableDir() {
  return hostExecutablePath().parent_path();
}

std::string fileVersion(const std::filesystem::path& file) {
  if (auto own = versionNote(file); !own.empty()) return own;
  auto version = environment("REESTR_HOST_VERSION");
  if (version.empty()) return {};
  std::error_code ec;
  auto host = hostExecutablePath();
  return std::filesystem::equivalent(file, host, ec) && !ec ? version : std::string();
}

std::filesystem::path localAppDataDir() {
  // The XDG rules: a relative $XDG_DATA_HOME is to be ignored.
  std::filesystem::path data = environment("XDG_DATA_HOME");
  if (data.is_absolute()) return data;
  std::filesystem::path home = environment("HOME");
  if (home.empty()) {
    std::string name, dir;
    if (passwdEntry(name, dir)) home = dir;
  }
  if (home.empty()) return {};
  return home / ".local" / "share";
}

std::string userName() {
  std::string name, home;
  if (passwdEntry(name, home) && !name.empty()) return name;
  if (auto user = environment("USER"); !user.empty()) return user;
  return environment("LOGNAME");
}

}  // namespace sys
