// reestr-host: the project's own host of the registry module. It plays the clinic application's
// part: owns the database attachment, the parameter block and the window, loads the module,
// and calls the interface methods named on its command line. `--help` tells the rest.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "demo/demo.h"
#include "demo/sources.h"
#include "module.h"
#include "options.h"
#include "platform/db/attachment.h"
#include "platform/db/error.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"
#include "platform/text/printable.h"
#include "platform/variant/variant.h"
#include "reestr/host_notices.h"
#include "reestr/host_version.h"
#include "reestr/prm.h"
#include "reestr/reestr.h"

// The version the module writes into its error log.
REESTR_HOST_VERSION("1.0.0");

namespace {

constexpr const char* kTitle = "Реестр (reestr-host)";
constexpr int kUsageExit = 2;
// A database path is echoed longer than other values, but still cut.
constexpr std::size_t kShownPathCharacters = 512;
// A message of the module or of a library is printed whole up to this, its line breaks kept.
constexpr std::size_t kShownMessageCharacters = 4096;

// A message as the terminal may show it: it can quote a stored name or a command-line value.
std::string shownMessage(std::string_view message) {
  return text::printable(message, kShownMessageCharacters, true);
}

// What the handlers passed to the module see.
struct HostState {
  int failures = 0;  // calls of the exception handler and error boxes of the module
};

// The error boxes of the module count as failures of the method that shows them; the module
// finds this function by its name in the host's executable.
int errorBoxes = 0;

}  // namespace

extern "C" REESTR_HOST_NOTICE void ReeHostErrorBoxShown(const char* /*message*/) {
  ++errorBoxes;
}

namespace {

// The signal (SIGTERM, SIGINT) that asked the host to stop, 0 while none did.
std::atomic<int> stopSignal{0};

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

void onWake(int) {}

// SIGTERM and SIGINT are taken by a thread of their own, blocked in every other: a signal then
// never interrupts the Firebird client's threads (whose waits do not survive it). The first one
// cancels what runs: the module asks ReeHostCancelRequested between its steps, a window of the
// module is closed (openMainWindow) and, at the terminal, the host's thread is woken without a
// restart of its read, so that a prompt sees the end of its input. A second signal ends the host
// at once. Called before anything starts a thread.
void handleStopSignals(bool gui) {
  const sigset_t set = stopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction wake {};
  wake.sa_handler = &onWake;  // no SA_RESTART: the interrupted read fails
  sigemptyset(&wake.sa_mask);
  ::sigaction(SIGUSR1, &wake, nullptr);
  const pthread_t hostThread = ::pthread_self();
  std::thread([set, gui, hostThread] {
    int signo = 0;
    if (::sigwait(&set, &signo) != 0) return;
    stopSignal = signo;
    if (!gui) ::pthread_kill(hostThread, SIGUSR1);
    if (::sigwait(&set, &signo) == 0) ::_exit(128 + signo);
  }).detach();
}

}  // namespace

extern "C" REESTR_HOST_NOTICE bool ReeHostCancelRequested() {
  return stopSignal != 0;
}

namespace {

void onException(void* context, void* /*sender*/, const ReeError* error) {
  auto* state = static_cast<HostState*>(context);
  ++state->failures;
  const char* cls = error && error->class_name ? error->class_name : "Exception";
  const char* msg = error && error->message ? error->message : "";
  std::cerr << shownMessage(cls) << ": " << shownMessage(msg) << std::endl;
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
      return "\"" + host::shown(prm.getText(f), kShownMessageCharacters) + "\"";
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

// The block of the run: the module's defaults, then the command line's values.
bool fillBlock(const host::RunOptions& options, reestr::TReestrPrm& prm) {
  prm.setDefaults();
  try {
    host::applyPrmOptions(options, prm);
    return true;
  } catch (const host::UsageError& e) {
    // Its text quotes the values escaped already.
    std::cerr << "reestr-host: " << e.what() << std::endl;
    return false;
  }
}

// Loads the module and attaches to the database, saying which of them it is.
bool loadModuleAndAttach(const host::RunOptions& options, std::optional<host::Module>& module,
                         std::optional<db::Attachment>& attachment) {
  const std::string dsn = host::shown(options.dsn, kShownPathCharacters);
  try {
    module.emplace(options.module.value_or(sys::hostExecutableDir() / "libreestr.so"));
    std::cout << "Module: " << host::shown(module->file().string(), kShownPathCharacters)
              << std::endl;
    attachment.emplace(db::Attachment::open(options.dsn, options.credentials));
    std::cout << "Database: " << dsn << (isServerDsn(options.dsn) ? " (server" : " (embedded");
    if (!options.credentials.user.empty()) {
      std::cout << ", user " << host::shown(options.credentials.user);
    }
    std::cout << ")" << std::endl;
    return true;
  } catch (const db::Error& e) {
    std::cerr << "reestr-host: cannot attach to " << dsn << ": " << shownMessage(e.what())
              << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "reestr-host: " << shownMessage(e.what()) << std::endl;
  }
  return false;
}

// With --gui: the application object and the main window that the module's dialogs belong to.
// The window handed to the module, or null for the terminal.
void* openMainWindow(bool gui, char* program, std::optional<QApplication>& application,
                     std::optional<QMainWindow>& mainWindow) {
  if (!gui) return nullptr;
  static int qtArgc = 1;
  static char* qtArgv[] = {program, nullptr};
  application.emplace(qtArgc, qtArgv);
  mainWindow.emplace();
  mainWindow->setWindowTitle(QString::fromUtf8(kTitle));
  mainWindow->resize(800, 600);
  mainWindow->show();
  // After a stop signal every window of the module is closed as it opens.
  auto* closer = new QTimer(&*mainWindow);
  QObject::connect(closer, &QTimer::timeout, [] {
    if (stopSignal == 0) return;
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closer->start(100);
  return static_cast<QWidget*>(&*mainWindow);
}

// One call of the interface, printed as "<name>: ok|failed": it fails when the method says so
// or when a failure reached the exception handler during it.
template <typename Call>
bool step(HostState& state, const char* name, Call&& call) {
  const int failuresBefore = state.failures;
  const int boxesBefore = errorBoxes;
  const bool result = call();
  state.failures += errorBoxes - boxesBefore;
  const bool ok = result && state.failures == failuresBefore;
  std::cout << name << ": " << (ok ? "ok" : "failed") << std::endl;
  return ok;
}

// SetDBHandle, SetHelpContext when asked, then the methods in order up to the first failure.
bool callMethods(IReeIntf& intf, const db::Attachment& attachment, const host::RunOptions& options,
                 HostState& state) {
  bool ok = step(state, "SetDBHandle", [&] { return intf.SetDBHandle(attachment.handle()); });
  if (ok && options.helpContext) {
    ok = step(state, "SetHelpContext", [&] {
      intf.SetHelpContext(*options.helpContext);
      return true;
    });
  }
  std::size_t next = 0;
  for (; ok && stopSignal == 0 && next < options.methods.size(); ++next) {
    const host::Method* m = options.methods[next];
    ok = step(state, m->name, [&] { return m->call(intf); });
  }
  if (options.methods.empty()) {
    std::cout << "No method named: the module was handed the database and is released."
              << std::endl;
  }
  if (stopSignal != 0) {
    std::cout << "Stopped by signal " << stopSignal.load() << ": the running method was cancelled."
              << std::endl;
    ok = false;
  }
  if (next < options.methods.size()) {
    std::cout << "Not called after the failure:";
    for (; next < options.methods.size(); ++next) std::cout << " " << options.methods[next]->name;
    std::cout << std::endl;
  }
  return ok;
}

// Gives the interface back; false when its release reported a failure.
bool releaseInterface(InterfaceRef& intf, HostState& state) {
  const int failuresBefore = state.failures;
  intf.release();
  const bool ok = state.failures == failuresBefore;
  std::cout << "Release: " << (ok ? "ok" : "failed") << std::endl;
  return ok;
}

int runModule(char* program, const host::RunOptions& options) {
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  if (!fillBlock(options, prm)) return kUsageExit;

  // Declared in the order of their lifetimes: the attachment goes first, the module is
  // unloaded before the windows and the application object go.
  std::optional<QApplication> application;
  std::optional<QMainWindow> mainWindow;
  std::optional<host::Module> module;
  std::optional<db::Attachment> attachment;
  handleStopSignals(options.gui);
  if (!loadModuleAndAttach(options, module, attachment)) return 1;
  void* window = openMainWindow(options.gui, program, application, mainWindow);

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
  const bool called = callMethods(*intf.get(), *attachment, options, state);
  releaseInterface(intf, state);
  printChangedFields(before, prm);
  if (stopSignal != 0) return 128 + stopSignal;
  return called && state.failures == 0 ? 0 : 1;
}

int runDemo(const host::DemoOptions& options) {
  try {
    const std::string file = host::shown(options.file.string(), kShownPathCharacters);
    std::cout << "Creating the demo database " << file << " (size " << options.size << ", seed "
              << options.seed << ")" << std::endl;
    auto schema = sys::hostExecutableDir().parent_path() / "share" / "schema";
    demo::createDemoDatabase(
        options.file, options.size, options.seed,
        std::filesystem::is_directory(schema) ? schema : demo::schemaDir(), options.credentials,
        [](const std::string& line) { std::cout << "  " << shownMessage(line) << std::endl; });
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
    std::cout << "Demo database created: " << file << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "reestr-host: demo-db: " << shownMessage(e.what()) << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::CommandLine commandLine;
  try {
    commandLine = host::parseCommandLine(argc, argv);
  } catch (const host::UsageError& e) {
    // Its text quotes the values escaped already.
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
      return runModule(argv[0], commandLine.run);
  }
  return 1;
}
