// How a host program declares its version, which the module writes into every line of its error
// log as "(Версия: ...)". Linux executables have no version resource; this puts one into the
// host's file as an ELF note (section ".note.reestr.version", owner "Reestr", type 1, the text
// with its zero), which the module reads from the file the process runs.
//
//   REESTR_HOST_VERSION("3.0.1.7");   // once, at namespace scope, in one file of the host
#pragma once

#include <cstdint>

namespace reestr {

// The note as the ELF format lays it out: sizes and type, then the owner's name and the text,
// each padded to 4 bytes.
template <std::uint32_t TextSize>
struct HostVersionNote {
  std::uint32_t nameSize;
  std::uint32_t textSize;
  std::uint32_t type;
  char name[8];
  char text[(TextSize + 3) / 4 * 4];
};

inline constexpr const char* kHostVersionSection = ".note.reestr.version";
inline constexpr const char kHostVersionOwner[] = "Reestr";
inline constexpr std::uint32_t kHostVersionType = 1;

}  // namespace reestr

#define REESTR_HOST_VERSION(version_text)                                                    \
  extern const ::reestr::HostVersionNote<sizeof(version_text)> reestr_host_version_note;     \
  [[gnu::section(".note.reestr.version"), gnu::used,                                         \
    gnu::aligned(4)]] const ::reestr::HostVersionNote<sizeof(version_text)>                  \
      reestr_host_version_note = {sizeof(::reestr::kHostVersionOwner), sizeof(version_text), \
                                  ::reestr::kHostVersionType, "Reestr", version_text}
