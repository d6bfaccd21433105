/*
 * Checks input and error output separately, since either may be redirected alone.
 */
#include "platform/ui/front_ends.h"

#include <unistd.h>

#include <iostream>

namespace ui {

Terminal standardTerminal() {
  return Terminal{std::cin, std::cerr, ::isatty(STDIN_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
}

}  // namespace ui
