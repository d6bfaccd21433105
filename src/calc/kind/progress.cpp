/*
 * Formats elapsed time for the log in whole seconds, so 3725.9 seconds gives ": 01:02:05" and a
 * negative duration counts as zero.
 */
#include "calc/kind/progress.h"

#include <fmt/format.h>

std::string FormatStepTime(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const long long s = seconds < 0 ? 0 : seconds;
  return fmt::format(": {:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}
