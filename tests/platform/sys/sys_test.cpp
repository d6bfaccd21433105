#include "platform/sys/sys.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reestr/host_version.h"
#include "scoped_env.h"

// This test program declares a version as a host does.
REESTR_HOST_VERSION("9.8.7-test");

namespace {

constexpr const char* kOwnVersion = "9.8.7-test";

using testenv::ScopedEnv;

TEST(SysGuid, RegistryFormUpperCaseRandomAndUnique) {
  const std::regex form(
      "\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string g = sys::newGuid();
    ASSERT_EQ(g.size(), 38u);
    ASSERT_TRUE(std::regex_match(g, form)) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(SysComputerName, VariableWinsOverHostName) {
  {
    ScopedEnv env("COMPUTERNAME", "CLINIC-PC");
    EXPECT_EQ(sys::computerName(), "CLINIC-PC");
  }
  ScopedEnv env("COMPUTERNAME", std::nullopt);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(sys::computerName(), host);
  ScopedEnv empty("COMPUTERNAME", "");
  EXPECT_EQ(sys::computerName(), host);
}

TEST(SysHostExecutable, IsThisTestProgram) {
  auto path = sys::hostExecutablePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "test_platform_sys");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(sys::hostExecutableDir(), path.parent_path());
}

TEST(SysFileVersion, IsTheVersionNoteOfTheFile) {
  const auto host = sys::hostExecutablePath();
  for (const char* environment : {"3.0.1.7", ""}) {
    // The file's own version comes first; the environment serves a host without one.
    ScopedEnv env("REESTR_HOST_VERSION", environment);
    EXPECT_EQ(sys::fileVersion(host), kOwnVersion);
    EXPECT_EQ(sys::fileVersion(host.parent_path() / "." / host.filename()), kOwnVersion);
    EXPECT_EQ(sys::fileVersion("/bin/sh"), "");
    EXPECT_EQ(sys::fileVersion("/no/such/file"), "");
  }
}

TEST(SysFileVersion, DamagedOrForeignFilesHaveNone) {
  char pattern[] = "/tmp/sys-version-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::ifstream in(sys::hostExecutablePath(), std::ios::binary);
  const std::string program{std::istreambuf_iterator<char>(in), {}};
  const std::vector<std::pair<const char*, std::string>> files = {
      {"empty", ""},
      {"text", "REESTR_HOST_VERSION 1.0\n"},
      {"cut after the header", program.substr(0, 64)},
      {"cut in half", program.substr(0, program.size() / 2)},
  };
  for (const auto& [name, bytes] : files) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    EXPECT_EQ(sys::fileVersion(dir / name), "") << name;
  }
  std::filesystem::remove_all(dir);
}

TEST(SysLocalAppData, FollowsXdgRules) {
  ScopedEnv home("HOME", "/home/registrar");
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/registrar");
    EXPECT_EQ(sys::localAppDataDir(), "/data/registrar");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/data");  // to be ignored
    EXPECT_EQ(sys::localAppDataDir(), "/home/registrar/.local/share");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "");
    EXPECT_EQ(sys::localAppDataDir(), "/home/registrar/.local/share");
  }
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(sys::localAppDataDir(), "/home/registrar/.local/share");
  // Without HOME the passwd entry's home folder is used.
  ScopedEnv noHome("HOME", std::nullopt);
  passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(sys::localAppDataDir(), std::filesystem::path(pw->pw_dir) / ".local" / "share");
}

TEST(SysUserName, IsTheEffectiveUser) {
  passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  ScopedEnv user("USER", "somebody-else");
  EXPECT_EQ(sys::userName(), pw->pw_name);
}

TEST(SysWine, NeverOnLinux) {
  EXPECT_FALSE(sys::isWine());
}

}  // namespace
