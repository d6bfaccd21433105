// Who shows a kind of window: every dialog of the module (the message boxes, the calculation
// dialog, the source-data check, ...) is shown through the front end installed for its
// interface, one slot per interface. The interface names the front end that stands in the slot
// until another is installed, the terminal one, with a static `terminal()`:
//
//   // the dialog's header: the interface its front ends implement
//   class GroupDialogFrontEnd {
//    public:
//     virtual ~GroupDialogFrontEnd() = default;
//     virtual void Run(TfrmGroup& dialog) = 0;
//     static std::unique_ptr<GroupDialogFrontEnd> terminal();  // defined beside the text one
//   };
//   // its text front end's source
//   std::unique_ptr<GroupDialogFrontEnd> GroupDialogFrontEnd::terminal() {
//     return std::make_unique<TextGroupDialogFrontEnd>(ui::standardTerminal());
//   }
//   // the code that shows it
//   ui::FrontEnds<GroupDialogFrontEnd>::current().Run(dialog);
//   // the host (null puts the terminal one back)
//   ui::FrontEnds<GroupDialogFrontEnd>::install(std::make_unique<QtGroupDialogFrontEnd>(window));
//   // a test: installed for the scope, the previous one back at its end
//   ui::FrontEndScope<GroupDialogFrontEnd> fake{std::make_unique<FakeGroupDialog>()};
//   fake->...;                                    // the installed one, as its own type
//
// The slots are not guarded: front ends are installed and used on the interface's thread.
#pragma once

#include <iosfwd>
#include <memory>
#include <utility>

namespace ui {

template <class Interface>
class FrontEnds {
 public:
  // The installed front end; Interface::terminal() until another is installed.
  static Interface& current() {
    auto& installed = slot();
    if (!installed) installed = Interface::terminal();
    return *installed;
  }
  // Installs a front end (null: the terminal one again, made when next needed) and returns the
  // previous one (null when none had been made yet).
  static std::unique_ptr<Interface> install(std::unique_ptr<Interface> frontEnd) {
    return std::exchange(slot(), std::move(frontEnd));
  }

 private:
  static std::unique_ptr<Interface>& slot() {
    static std::unique_ptr<Interface> installed;
    return installed;
  }
};

// Installs a front end for the lifetime of the object and then puts the previous one back (the
// one installed here is destroyed then), also when the scope is left by an exception.
// `Installed` is the type of the front end given, so that the test can reach its own methods.
template <class Interface, class Installed = Interface>
class FrontEndScope {
 public:
  explicit FrontEndScope(std::unique_ptr<Installed> frontEnd)
      : installed_(frontEnd.get()), previous_(FrontEnds<Interface>::install(std::move(frontEnd))) {}
  ~FrontEndScope() { FrontEnds<Interface>::install(std::move(previous_)); }
  FrontEndScope(const FrontEndScope&) = delete;
  FrontEndScope& operator=(const FrontEndScope&) = delete;

  Installed& operator*() const { return *installed_; }
  Installed* operator->() const { return installed_; }

 private:
  Installed* installed_;
  std::unique_ptr<Interface> previous_;
};

// The terminal every text front end uses by default: standard input for the person's answers
// and commands, standard error for what is shown, and whether each is a terminal (when the input
// is not, the front ends read a script: they echo what they read and never wait for a key).
struct Terminal {
  std::istream& in;
  std::ostream& out;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
};
// std::cin, std::cerr and what isatty says of them.
Terminal standardTerminal();

}  // namespace ui
