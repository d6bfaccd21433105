/*
 * Builds paths beside the host program and checks names before they are joined to a folder.
 */
#include "common/paths.h"

#include <cstdlib>
#include <string>

#include "platform/sys/sys.h"

std::filesystem::path PathFromText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\\') c = '/';
  return std::filesystem::path(s);
}

std::filesystem::path ExeDirFile(std::string_view name) {
  const char* dir = std::getenv("REESTR_HOST_DIR");
  const std::filesystem::path base =
      dir != nullptr && *dir != '\0' ? PathFromText(dir) : sys::hostExecutableDir();
  // Normalising is purely textual: the disk is not consulted and symbolic links are not resolved.
  return (base / PathFromText(name)).lexically_normal();
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes above 0x7F would otherwise be negative and fail as control
    // characters.
    auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}
