// The command line of reestr-host:
//   reestr-host demo-db FILE [--size N] [--seed S]       creates a demo clinic database
//   reestr-host --db DB [options] METHOD...               loads the module and calls it
//   reestr-host --help
// Parsing checks everything it can before anything runs: an unknown option or method, a
// missing value or a value that does not fit its parameter field is a UsageError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/attachment.h"
#include "reestr/prm.h"
#include "reestr/reestr.h"

namespace host {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How an option's value becomes its field.
enum class ValueKind {
  Integer,  // a 32-bit integer
  Code,     // a 32-bit integer, one of the option's codes
  Code16,   // an unsigned 16-bit code, one of the option's codes
  Number,   // a decimal number not below 0, digits with "." as separator
  Date,     // dd.mm.yyyy or yyyy-mm-dd, stored as a TDateTime
  Period,   // YYYYMM with a month from 01 to 12
  Text,     // a short string or text, converted to Windows-1251
  Dir,      // a folder, stored without a trailing "/"
  SetTrue,  // a flag without value that sets the Boolean
  SetFalse  // a flag without value that clears the Boolean
};

// One option per field of the parameter block.
struct PrmOption {
  const char* name;  // without the leading "--"
  const char* valueName;
  const reestr::PrmField* field;
  ValueKind kind;
  const char* help;
  std::vector<std::int32_t> codes{};  // Code and Code16: the values the help names
};
const std::vector<PrmOption>& prmOptions();

// One method of the interface (slots 5 to 24) callable by name.
struct Method {
  const char* name;
  // Calls the method; a method without result gives true (its success is that no failure
  // reached the exception handler).
  bool (*call)(IReeIntf& intf);
  const char* help;
};
const std::vector<Method>& methods();
const Method* findMethod(const std::string& name);

struct RunOptions {
  std::string dsn;
  db::Credentials credentials;
  std::optional<std::filesystem::path> module;  // default: libreestr.so beside the host
  bool gui = false;
  std::optional<std::int32_t> helpContext;
  std::vector<std::pair<const PrmOption*, std::string>> prmValues;  // in command-line order
  std::vector<const Method*> methods;
};

struct DemoOptions {
  std::filesystem::path file;
  int size = 1;
  std::uint64_t seed = 1;
  db::Credentials credentials;
  bool sources = false;  // also courses, completed cases and psychiatric courses
};

struct CommandLine {
  enum class Command { Help, Run, DemoDb } command = Command::Help;
  RunOptions run;
  DemoOptions demo;
};

CommandLine parseCommandLine(int argc, char** argv);
// Writes the option values into the block (already holding its defaults). Throws UsageError
// naming the option when a value does not convert or does not fit.
void applyPrmOptions(const RunOptions& options, reestr::TReestrPrm& prm);
std::string helpText();

// A value from the command line as it may be echoed in a message: at most `limit` characters,
// control characters, invalid UTF-8 and characters that reorder text written as escapes
// ("\x1B", "\u202E"), a backslash doubled; a longer value is cut with "..." and its size.
std::string shown(std::string_view value, std::size_t limit = 40);

}  // namespace host
