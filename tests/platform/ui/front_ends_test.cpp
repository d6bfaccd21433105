#include "platform/ui/front_ends.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/terminal_front_end.h"

namespace {

// Two kinds of window with front ends of their own; the terminal ones count how often they
// are made.
struct Made {
  static inline int pickers = 0;
  static inline int viewers = 0;
};

class Picker {
 public:
  virtual ~Picker() = default;
  virtual std::string name() const = 0;
  static std::unique_ptr<Picker> terminal();
};

class NamedPicker : public Picker {
 public:
  explicit NamedPicker(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  int runs = 0;

 private:
  std::string name_;
};

std::unique_ptr<Picker> Picker::terminal() {
  ++Made::pickers;
  return std::make_unique<NamedPicker>("terminal");
}

class Viewer {
 public:
  virtual ~Viewer() = default;
  virtual std::string name() const = 0;
  static std::unique_ptr<Viewer> terminal();
};

class NamedViewer : public Viewer {
 public:
  std::string name() const override { return "terminal viewer"; }
};

std::unique_ptr<Viewer> Viewer::terminal() {
  ++Made::viewers;
  return std::make_unique<NamedViewer>();
}

using Pickers = ui::FrontEnds<Picker>;

std::string current() {
  return Pickers::current().name();
}

TEST(FrontEnds, TheTerminalOneIsMadeOnceWhenFirstNeededAndAgainAfterANullInstall) {
  const int before = Made::pickers;
  EXPECT_EQ(current(), "terminal");
  EXPECT_EQ(current(), "terminal");
  EXPECT_EQ(Made::pickers, before + 1);
  Picker* terminal = &Pickers::current();

  auto previous = Pickers::install(std::make_unique<NamedPicker>("qt"));
  EXPECT_EQ(previous.get(), terminal);
  EXPECT_EQ(current(), "qt");
  EXPECT_EQ(Made::pickers, before + 1);

  auto qt = Pickers::install(nullptr);
  EXPECT_EQ(qt->name(), "qt");
  EXPECT_EQ(current(), "terminal");
  EXPECT_EQ(Made::pickers, before + 2);
}

TEST(FrontEnds, EachInterfaceHasItsOwnSlot) {
  ui::FrontEndScope<Picker> picker{std::make_unique<NamedPicker>("script")};
  EXPECT_EQ(current(), "script");
  EXPECT_EQ(ui::FrontEnds<Viewer>::current().name(), "terminal viewer");
  EXPECT_NE(dynamic_cast<ui::TerminalFrontEnd*>(&ui::FrontEnds<ui::FrontEnd>::current()), nullptr);
}

TEST(FrontEndScope, NestedScopesPutBackWhatStoodBefore) {
  Pickers::install(std::make_unique<NamedPicker>("host"));
  {
    ui::FrontEndScope<Picker, NamedPicker> outer{std::make_unique<NamedPicker>("outer")};
    EXPECT_EQ(current(), "outer");
    outer->runs = 3;  // the scope reaches the front end as its own type
    EXPECT_EQ(&*outer, &Pickers::current());
    {
      ui::FrontEndScope<Picker> inner{std::make_unique<NamedPicker>("inner")};
      EXPECT_EQ(current(), "inner");
    }
    EXPECT_EQ(current(), "outer");
    EXPECT_EQ(dynamic_cast<NamedPicker&>(Pickers::current()).runs, 3);
  }
  EXPECT_EQ(current(), "host");
  Pickers::install(nullptr);
}

TEST(FrontEndScope, LeftByAnExceptionItStillPutsThePreviousOneBack) {
  Pickers::install(nullptr);
  try {
    ui::FrontEndScope<Picker> scope{std::make_unique<NamedPicker>("failing")};
    throw std::runtime_error("the dialog failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(current(), "terminal");
}

TEST(Terminal, TheFrontEndsTakeTheirOptionsFromWhatIsATerminal) {
  // Where the input is no terminal the answer read is echoed after the prompt, so that a
  // transcript of a script shows it.
  struct Case {
    bool inputIsTerminal;
    bool echoed;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    std::istringstream in{"yes\n"};
    std::ostringstream out;
    ui::TerminalFrontEnd terminal{ui::Terminal{in, out, c.inputIsTerminal, false}};
    EXPECT_EQ(terminal.showMessage(
                  {ui::MessageKind::Confirmation, "Реестр", "Продолжить?", ui::Buttons::YesNo}),
              ui::Answer::Yes);
    EXPECT_EQ(out.str().find("yes") != std::string::npos, c.echoed) << out.str();
  }
}

}  // namespace
