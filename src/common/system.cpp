/*
 * Wraps a few system services and patches one byte of a file. The GUID and folder lookups turn
 * exceptions into an empty result that the caller must test, while SetDBFLanguageByte throws.
 */
#include "common/system.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

#include "platform/sys/sys.h"

std::string NewGUIDString() {
  try {
    return sys::newGuid();
  } catch (...) {
    return {};
  }
}

std::filesystem::path GetSpecialFolder(SpecialFolder folder) {
  try {
    switch (folder) {
      case SpecialFolder::LocalAppData:
        return sys::localAppDataDir();
    }
  } catch (...) {
  }
  return {};
}

void SetDBFLanguageByte(const std::filesystem::path& fileName, std::uint8_t value) {
  // `in` with `out` keeps the existing content and fails for a missing file.
  std::fstream file(fileName, std::ios::in | std::ios::out | std::ios::binary);
  if (!file)
    throw std::runtime_error(fmt::format("Невозможно открыть файл: {}", fileName.string()));
  file.seekp(29);
  file.put(static_cast<char>(value));
  // Flushed so that a buffered write error shows in the check below.
  file.flush();
  if (!file) throw std::runtime_error(fmt::format("Ошибка записи в файл: {}", fileName.string()));
}

void SetRussianKeyboard() {}
