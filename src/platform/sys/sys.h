// What the module asks of the operating system: identifiers, names and folders.
#pragma once

#include <filesystem>
#include <string>

namespace sys {

// A new random GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case, braces).
std::string newGuid();
// The computer's name (the host name; the COMPUTERNAME variable where it is set).
std::string computerName();
// The running host program: its full path and its folder (/proc/self/exe).
std::filesystem::path hostExecutablePath();
std::filesystem::path hostExecutableDir();
// The version text of a file: the version note that REESTR_HOST_VERSION (reestr/host_version.h)
// puts into a program. For the running host program without one, the environment variable
// REESTR_HOST_VERSION may declare it. Empty otherwise.
std::string fileVersion(const std::filesystem::path& file);
// The per-user local application-data folder: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path localAppDataDir();
// Whether the module runs under a Windows compatibility layer: never on Linux.
inline bool isWine() {
  return false;
}
// The login name of the current user.
std::string userName();

}  // namespace sys
