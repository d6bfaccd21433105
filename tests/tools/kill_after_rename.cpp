// Preloaded into a program by the end-to-end tests (LD_PRELOAD) to kill it at an exact point of a
// commit: right after the Nth successful rename whose new name ends with a given text, the process
// gets SIGKILL, as an operator's kill or a power cut would end it.
//
//   KILL_AFTER_RENAME_SUFFIX=.XML KILL_AFTER_RENAMES=1 LD_PRELOAD=.../libkill_after_rename.so prog
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

extern "C" [[gnu::visibility("default")]] int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  static int seen = 0;
  const int result = real(from, to);
  const char* suffix = std::getenv("KILL_AFTER_RENAME_SUFFIX");
  const char* count = std::getenv("KILL_AFTER_RENAMES");
  if (result != 0 || !suffix || !count) return result;
  const std::size_t n = std::strlen(to), s = std::strlen(suffix);
  if (n >= s && std::strcmp(to + n - s, suffix) == 0 && ++seen == std::atoi(count))
    ::raise(SIGKILL);
  return result;
}
