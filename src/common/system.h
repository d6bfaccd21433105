// Small services of the operating system that the module's routines use.
//
//   std::string id = NewGUIDString();                  // "{0F8C...}" (38 characters)
//   auto logDir = GetSpecialFolder(SpecialFolder::LocalAppData) / "Ornalt";
//   SetDBFLanguageByte(file, 0x26);                   // the DBF header's code page mark
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// A new GUID in the registry form: 38 characters, upper-case hexadecimal digits in groups of
// 8-4-4-4-12 between braces; an empty text when none can be made. Never throws.
std::string NewGUIDString();

// The folders that the module asks the system for.
enum class SpecialFolder {
  LocalAppData,  // the per-user local application data: $XDG_DATA_HOME, else ~/.local/share
};
// The path of a special folder (it need not exist yet). Never throws; empty when unknown.
std::filesystem::path GetSpecialFolder(SpecialFolder folder);

// Writes `value` at offset 29 of a file (the language-driver byte of a DBF header) and keeps the
// rest of it. Throws std::runtime_error naming the file when it cannot be opened or written.
void SetDBFLanguageByte(const std::filesystem::path& fileName, std::uint8_t value);

// Switches the input language to Russian before text is copied to the clipboard. A desktop
// session on Linux chooses its keyboard layout itself, so there is nothing to switch: no-op.
void SetRussianKeyboard();
