#include "platform/sys/sys.h"

#include <pwd.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cstdlib>
#include <system_error>
#include <vector>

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
