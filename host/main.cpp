// reestr-host: the project's own host of the registry module. It plays the clinic application's
// part: owns the database attachment, the parameter block and the window, loads the module,
// and calls the interface methods named on its command line. `--help` tells the rest.
#include <QApplication>
#include <QMainWindow>
#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include "demo/demo.h"
#include "demo/sources.h"
#include "module.h"
#include "options.h"
#include "platform/db/attachment.h"
#include "platform/db/error.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"
#include "platform/variant/variant.h"
#include "reestr/prm.h"
#include "reestr/reestr.h"

namespace {

constexpr const char* kTitle = "Реестр (reestr-host)";
constexpr int kUsageExit = 2;

// What the handlers passed to the module see.
struct HostState {
  int failures = 0;  // calls of the exception handler
};

void onException(void* context, void* /*sender*/, const ReeError* error) {
  auto* state = static_cast<HostState*>(context);
  ++state->failures;
  const char* cls = error && error->class_name ? error->class_name : "Exception";
  const char* msg = error && error->message ? error->message : "";
  std::cerr << cls << ": " << msg << std::endl;
}

// The host has no help system of its own: it says what was asked and declines.
bool onHelp(void* /*context*/, std::uint16_t command, intptr_t data, bool* callHelp) {
  std::cout << "help requested (command " << command << ", context " << data
            << "): this host has no help file" << std::endl;
  if (callHelp != nullptr) *callHelp = false;
  return false;
}

bool isServerDsn(const std::string& dsn) {
  auto colon = dsn.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string server = dsn.substr(0, colon);
  auto slash = server.find('/');
  if (slash == std::string::npos) return true;
  std::string port = server.substr(slash + 1);
  return slash > 0 && !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
}

std::string fieldText(const reestr::TReestrPrm& prm, const reestr::PrmField& f) {
  switch (f.type) {
    case reestr::PrmType::Int32:
      return std::to_string(prm.getInt(f));
    case reestr::PrmType::UInt16:
      return std::to_string(prm.getUInt16(f));
    case reestr::PrmType::Bool:
      return prm.getBool(f) ? "true" : "false";
    case reestr::PrmType::Double:
      return var::formatDouble(prm.getDouble(f));
    case reestr::PrmType::ShortString:
    case reestr::PrmType::Text:
      return "\"" + prm.getText(f) + "\"";
  }
  return {};
}

// Prints the fields whose bytes a method changed.
void printChangedFields(const std::array<std::uint8_t, reestr::kPrmSize>& before,
                        const reestr::TReestrPrm& after) {
  for (const auto& f : reestr::kPrmFields) {
    if (std::memcmp(before.data() + f.offset, after.data() + f.offset, f.size()) != 0) {
      std::cout << "TReestrPrm." << f.name << " = " << fieldText(after, f) << std::endl;
    }
  }
}

// Holds the interface's one reference and gives it back.
class InterfaceRef {
 public:
  InterfaceRef() = default;
  InterfaceRef(const InterfaceRef&) = delete;
  InterfaceRef& operator=(const InterfaceRef&) = delete;
  ~InterfaceRef() { release(); }
  IReeIntf** out() { return &intf_; }
  IReeIntf* get() const { return intf_; }
  void release() {
    if (intf_ != nullptr) std::exchange(intf_, nullptr)->Release();
  }

 private:
  IReeIntf* intf_ = nullptr;
};

int runModule(int argc, char** argv, const host::RunOptions& options) {
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  prm.setDefaults();
  try {
    host::applyPrmOptions(options, prm);
  } catch (const host::UsageError& e) {
    std::cerr << "reestr-host: " << e.what() << std::endl;
    return kUsageExit;
  }

  // Declared in the order of their lifetimes: the attachment goes first, the module is
  // unloaded before the windows and the application object go.
  std::optional<QApplication> application;
  std::optional<QMainWindow> mainWindow;
  std::optional<host::Module> module;
  std::optional<db::Attachment> attachment;
  try {
    module.emplace(options.module.value_or(sys::hostExecutableDir() / "libreestr.so"));
    std::cout << "Module: " << module->file().string() << std::endl;
    attachment.emplace(db::Attachment::open(options.dsn, options.credentials));
    std::cout << "Database: " << options.dsn
              << (isServerDsn(options.dsn) ? " (server" : " (embedded");
    if (!options.credentials.user.empty()) std::cout << ", user " << options.credentials.user;
    std::cout << ")" << std::endl;
  } catch (const db::Error& e) {
    std::cerr << "reestr-host: cannot attach to " << options.dsn << ": " << e.what() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "reestr-host: " << e.what() << std::endl;
    return 1;
  }

  void* window = nullptr;
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  (void)argc;
  if (options.gui) {
    application.emplace(qtArgc, qtArgv);
    mainWindow.emplace();
    mainWindow->setWindowTitle(QString::fromUtf8(kTitle));
    mainWindow->resize(800, 600);
    mainWindow->show();
    window = static_cast<QWidget*>(&*mainWindow);
  }

  HostState state;
  InterfaceRef intf;
  const std::string title = text::toCp1251(kTitle);
  const ReeHostVariant hostData{1, {0, 0, 0}, 0};  // Null
  module->create()(intf.out(), window, &onException, &state, &onHelp, &state, nullptr,
                   title.c_str(), "", block.data(), hostData);
  if (intf.get() == nullptr) {
    std::cerr << "reestr-host: CREATEREEINTF gave no interface" << std::endl;
    return 1;
  }
  const auto before = block;

  auto step = [&](const char* name, auto&& call) {
    const int failuresBefore = state.failures;
    const bool result = call();
    const bool ok = result && state.failures == failuresBefore;
    std::cout << name << ": " << (ok ? "ok" : "failed") << std::endl;
    return ok;
  };

  bool ok = step("SetDBHandle", [&] { return intf.get()->SetDBHandle(attachment->handle()); });
  if (ok && options.helpContext) {
    ok = step("SetHelpContext", [&] {
      intf.get()->SetHelpContext(*options.helpContext);
      return true;
    });
  }
  std::size_t next = 0;
  for (; ok && next < options.methods.size(); ++next) {
    const host::Method* m = options.methods[next];
    ok = step(m->name, [&] { return m->call(*intf.get()); });
  }
  if (options.methods.empty()) {
    std::cout << "No method named: the module was handed the database and is released."
              << std::endl;
  } else if (next < options.methods.size()) {
    std::cout << "Not called after the failure:";
    for (; next < options.methods.size(); ++next) std::cout << " " << options.methods[next]->name;
    std::cout << std::endl;
  }

  const int failuresBefore = state.failures;
  intf.release();
  std::cout << "Release: " << (state.failures == failuresBefore ? "ok" : "failed") << std::endl;
  printChangedFields(before, prm);
  return ok && state.failures == 0 ? 0 : 1;
}

int runDemo(const host::DemoOptions& options) {
  try {
    std::cout << "Creating the demo database " << options.file.string() << " (size " << options.size
              << ", seed " << options.seed << ")" << std::endl;
    auto schema = sys::hostExecutableDir().parent_path() / "share" / "schema";
    demo::createDemoDatabase(
        options.file, options.size, options.seed,
        std::filesystem::is_directory(schema) ? schema : demo::schemaDir(), options.credentials,
        [](const std::string& line) { std::cout << "  " << line << std::endl; });
    if (options.sources) {
      std::cout << "  filling: sources" << std::endl;
      try {
        demo::sources::addToDatabase(options.file, options.size, options.seed, options.credentials);
      } catch (...) {
        // A demo database is made whole or not at all.
        std::error_code ignored;
        std::filesystem::remove(options.file, ignored);
        throw;
      }
    }
    std::cout << "Demo database created: " << options.file.string() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "reestr-host: demo-db: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::CommandLine commandLine;
  try {
    commandLine = host::parseCommandLine(argc, argv);
  } catch (const host::UsageError& e) {
    std::cerr << "reestr-host: " << e.what() << std::endl;
    return kUsageExit;
  }
  switch (commandLine.command) {
    case host::CommandLine::Command::Help:
      std::cout << host::helpText();
      return 0;
    case host::CommandLine::Command::DemoDb:
      return runDemo(commandLine.demo);
    case host::CommandLine::Command::Run:
      return runModule(argc, argv, commandLine.run);
  }
  return 1;
}
