/*
 * Checks small system helpers: GUID text, the user's data folder, the language byte of a DBF
 * header and the keyboard switch.
 */
#include "common/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "platform/sys/sys.h"

namespace {

namespace fs = std::filesystem;

TEST(NewGUIDString, RegistryForm) {
  const std::string a = NewGUIDString(), b = NewGUIDString();
  EXPECT_TRUE(std::regex_match(a, std::regex("\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}")))
      << a;
  EXPECT_NE(a, b);
}

TEST(GetSpecialFolder, LocalAppDataIsTheXdgDataFolder) {
  EXPECT_EQ(GetSpecialFolder(SpecialFolder::LocalAppData), sys::localAppDataDir());
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SetDBFLanguageByte, WritesOnlyByte29) {
  const fs::path file = fs::temp_directory_path() / ("reestr-dbf-" + std::to_string(getpid()));
  // A uniform filler longer than the offset makes a write to another byte visible.
  std::string header(40, '\xAA');
  std::ofstream(file, std::ios::binary) << header;
  SetDBFLanguageByte(file, 0x26);
  std::string after = readAll(file);
  // Opening the file in a truncating mode would shorten it, so the size is checked first.
  ASSERT_EQ(after.size(), header.size());
  // Offsets count from zero, so this is the 30th byte.
  header[29] = '\x26';
  EXPECT_EQ(after, header);
  fs::remove(file);
}

TEST(SetDBFLanguageByte, MissingFileThrowsNamingIt) {
  const fs::path file = fs::temp_directory_path() / "reestr-no-such-dir" / "R.DBF";
  try {
    SetDBFLanguageByte(file, 0x26);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  // The failed call must not leave a new file behind.
  EXPECT_FALSE(fs::exists(file));
}

TEST(SetRussianKeyboard, DoesNothingHarmful) {
  EXPECT_NO_THROW(SetRussianKeyboard());
}

}  // namespace
