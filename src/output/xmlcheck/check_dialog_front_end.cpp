/*
 * Hands out the dialog front end of the process: the installed one if there is one, otherwise a
 * terminal one built on first use.
 */
#include "output/xmlcheck/check_dialog_front_end.h"

#include <unistd.h>

#include <iostream>
#include <utility>

#include "output/xmlcheck/text_check_dialog.h"

namespace xmlcheck {
namespace {

std::unique_ptr<CheckDialogFrontEnd>& installed() {
  static std::unique_ptr<CheckDialogFrontEnd> frontEnd;
  return frontEnd;
}

CheckDialogFrontEnd& terminal() {
  static TextCheckDialogFrontEnd frontEnd{
      std::cin, std::cerr, {.script = ::isatty(STDIN_FILENO) == 0}};
  return frontEnd;
}

}  // namespace

CheckDialogFrontEnd& frontEnd() {
  return installed() ? *installed() : terminal();
}

// Returns the previous front end, so a caller can restore it; passing null brings the terminal
// back.
std::unique_ptr<CheckDialogFrontEnd> install(std::unique_ptr<CheckDialogFrontEnd> frontEnd) {
  return std::exchange(installed(), std::move(frontEnd));
}

}  // namespace xmlcheck
