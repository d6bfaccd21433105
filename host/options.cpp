/*
 * Turns the program's arguments into a CommandLine and later writes the collected parameter values
 * into the block. Two constant tables drive both parsing and help: the parser looks up option and
 * method names in them, and helpText prints them, so a new entry shows up in both.
 * parseCommandLine walks the arguments with one ArgReader, a cursor passed by reference to
 * parseDemo and credentialOption so that each continues where the other stopped. Block values stay
 * text, paired with a pointer to their table entry, until applyPrmOptions converts them by
 * ValueKind; parsing therefore has to come first. Bad input ends in a UsageError.
 */
#include "options.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <sstream>

#include "platform/text/printable.h"
#include "platform/variant/variant.h"

namespace host {
namespace {

using reestr::PrmError;
namespace prm = reestr::prm;

// RunOptions::prmValues holds pointers to these entries, which stay valid because the vector is
// constant and lives as long as the program. The order here is the order of the help text. The
// flags (SetTrue, SetFalse) have a null valueName, so helpText prints no placeholder for them, and
// codes is filled only for Code and Code16.
const std::vector<PrmOption> kPrmOptions = {
    {"lpu", "ID", &prm::LpuID, ValueKind::Integer,
     "clinic (LPU_ID) whose names and settings SetDBHandle loads"},
    {"period", "YYYYMM", &prm::Period, ValueKind::Period, "period of the calculation"},
    {"kinds", "LIST", &prm::CalcKinds, ValueKind::Text,
     "calculation kinds (REEHDITM_ID of the ticked kinds, comma-separated; the default -1 "
     "names none, which the substitutions refuse)"},
    {"accounts", "LIST", &prm::ReeAccIDList, ValueKind::Text,
     "accounts (REEACC_ID, comma-separated) for files and reports"},
    {"services", "LIST", &prm::UslIDList, ValueKind::Text,
     "services (comma-separated ids) that limit the account loader; -1 all"},
    {"out-dir", "DIR", &prm::OutDir, ValueKind::Dir, "output folder of all files"},
    {"report", "FILE", &prm::ReportFile, ValueKind::Text,
     "report template of the six report prints"},
    {"file-name", "NAME", &prm::FileName, ValueKind::Text,
     "file name of the patient identification requests"},
    {"format",
     "CODE",
     &prm::FmtOutID,
     ValueKind::Code,
     "output format (0, 1, 2, 4, 5, 8) for FillAccountItems",
     {0, 1, 2, 4, 5, 8}},
    {"account", "ID", &prm::ReeAccID, ValueKind::Integer,
     "account (REEACC_ID) for FillAccountItems"},
    {"account-type",
     "CODE",
     &prm::ReeAccTpCd,
     ValueKind::Code16,
     "account type (0 primary .. 3 reserve) of the header reports",
     {0, 1, 2, 3}},
    {"ree-hd", "ID", &prm::ReeHdID, ValueKind::Integer,
     "calculation kind (REEHDITM_ID) whose period the header reports cover"},
    {"ins-list", "LIST", &prm::InsCdList, ValueKind::Text,
     "insurers (INSC_CD, comma-separated) of the grouped services report; -1 no limit"},
    {"use-ins-list", nullptr, &prm::UseInsCdList, ValueKind::SetTrue,
     "the grouped services report applies --ins-list"},
    {"regions", "LIST", &prm::RgnCdList, ValueKind::Text,
     "region codes (comma-separated) of the patient identification requests; -1 all"},
    {"ident-date", "DATE", &prm::PrsIdentDate, ValueKind::Date,
     "date of the patient identification workbook (dd.mm.yyyy or yyyy-mm-dd)"},
    {"no-show-report", nullptr, &prm::ShowReport, ValueKind::SetFalse,
     "prepared reports are not shown in preview"},
    {"no-col-band", nullptr, &prm::IsShowColBand, ValueKind::SetFalse,
     "report variable IsShowColBand of the accounts register is false"},
    {"null-row-height", "MM", &prm::NullRowHeight, ValueKind::Number,
     "height (mm, e.g. 4.5) from which the accounts register computes NullRowHeight"},
    {"scale-m", "N", &prm::ScaleM, ValueKind::Integer, "numerator of the form scale ratio"},
    {"scale-d", "N", &prm::ScaleD, ValueKind::Integer, "denominator of the form scale ratio"},
    {"use-bde", nullptr, &prm::UseBDE, ValueKind::SetTrue,
     "DBF files are written by the second (BDE-compatible) writer"},
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// Method::call; one with a capture would not compile here. RunOptions::methods points at these
// entries. The table order matters only to the help text, since the command line sets the order of
// the calls.
const std::vector<Method> kMethods = {
    {"CalcRee", [](IReeIntf& i) { return i.CalcRee(); },
     "calculation dialog: the registry of a month"},
    {"PrintAccountsRegister",
     [](IReeIntf& i) {
       i.PrintAccountsRegister();
       return true;
     },
     "prints the accounts register of --accounts"},
    {"MakeDBF",
     [](IReeIntf& i) {
       i.MakeDBF();
       return true;
     },
     "DBF file of --accounts in the block layout"},
    {"MakeDBF2",
     [](IReeIntf& i) {
       i.MakeDBF2();
       return true;
     },
     "DBF file of --accounts in the territorial fund's layout"},
    {"MakeXML",
     [](IReeIntf& i) {
       i.MakeXML();
       return true;
     },
     "federal XML file pair (H and L) of --accounts into --out-dir"},
    {"MakeExcel", [](IReeIntf& i) { return i.MakeExcel(); },
     "workbook of the registry of --accounts"},
    {"MakeExcel2", [](IReeIntf& i) { return i.MakeExcel2(); },
     "workbook of the services of --accounts"},
    {"SubstReeType", [](IReeIntf& i) { return i.SubstReeType(); },
     "substitutes registry types of --kinds"},
    {"SubstPrices", [](IReeIntf& i) { return i.SubstPrices(); }, "substitutes prices of --kinds"},
    {"CorrectRounding", [](IReeIntf& i) { return i.CorrectRounding(); },
     "corrects the rounding of --kinds"},
    {"FillAccountItems", [](IReeIntf& i) { return i.FillAccountItems(); },
     "fills the items of --account in --format"},
    {"SubstAccountType", [](IReeIntf& i) { return i.SubstAccountType(); },
     "substitutes account types of --kinds"},
    {"MakePrsIdentXML", [](IReeIntf& i) { return i.MakePrsIdentXML(); },
     "patient identification request (XML) of --period"},
    {"MakePrsIdentXls", [](IReeIntf& i) { return i.MakePrsIdentXls(); },
     "patient identification request (workbook) of --period"},
    {"PrintReeHdVisMdReport", [](IReeIntf& i) { return i.PrintReeHdVisMdReport(); },
     "report --report on the kind --ree-hd"},
    {"PrintReeHdReport", [](IReeIntf& i) { return i.PrintReeHdReport(); },
     "report --report on the kind --ree-hd"},
    {"PrintUslPriceReport", [](IReeIntf& i) { return i.PrintUslPriceReport(); },
     "price report --report on the kind --ree-hd"},
    {"PrintAccountUslGroupedReport", [](IReeIntf& i) { return i.PrintAccountUslGroupedReport(); },
     "grouped services report of --accounts"},
    {"PrintPlanAPPReport", [](IReeIntf& i) { return i.PrintPlanAPPReport(); },
     "plan report --report on the kind --ree-hd"},
    {"PrintPlanAPPPrsReport", [](IReeIntf& i) { return i.PrintPlanAPPPrsReport(); },
     "plan report by patient --report on the kind --ree-hd"},
};

// Expects the name without its leading "--" and compares it exactly, including case. Null means
// that no block option has this name, which parseCommandLine reports as an unknown option.
const PrmOption* findPrmOption(std::string_view name) {
  for (const auto& o : kPrmOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Accepts the whole text or nothing: std::from_chars skips no spaces and takes no leading "+", and
// for an unsigned T no "-" either.
template <typename T>
T parseInteger(const std::string& option, const std::string& value) {
  T result{};
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  // The comparison with the end of the text refuses trailing characters: "12abc" converts to 12
  // but stops at "a". A number too large for T, such as 70000 for a 16-bit code, sets ec instead
  // of wrapping around.
  if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) {
    throw UsageError("--" + option + ": '" + shown(value) + "' is not an integer in the range " +
                     std::to_string(std::numeric_limits<T>::min()) + ".." +
                     std::to_string(std::numeric_limits<T>::max()));
  }
  return result;
}

// An integer that must be one of the option's codes.
template <typename T>
T parseCode(const PrmOption& option, const std::string& value) {
  // Text that is no integer of type T fails here with the range message; only a well-formed number
  // gets as far as the list of codes.
  const T code = parseInteger<T>(option.name, value);
  for (std::int32_t allowed : option.codes) {
    // Both sides are compared as 32-bit integers, because the codes are stored that way whatever T
    // is; a 16-bit code widens without loss.
    if (allowed == static_cast<std::int32_t>(code)) return code;
  }
  // Builds the list for the message from the same codes that were checked. For --format 3 it reads
  // "0, 1, 2, 4, 5, 8".
  std::string list;
  for (std::int32_t allowed : option.codes)
    list += (list.empty() ? "" : ", ") + std::to_string(allowed);
  throw UsageError("--" + std::string(option.name) + ": '" + shown(value) +
                   "' is not one of the codes " + list);
}

// Empty text counts as not all digits. parseNumber relies on this to refuse ".5" and "5.", where
// one side of the dot is empty.
bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits, optionally "." and more digits: no sign, exponent, "nan" or "inf".
double parseNumber(const std::string& option, const std::string& value) {
  const auto dot = value.find('.');
  // Splits at the first dot only, so "1.2.3" fails because its second part, "2.3", still holds a
  // dot. The shape is checked separately because std::from_chars alone would also take "-1",
  // "1e5", "inf" and "nan".
  const bool shaped = dot == std::string::npos
                          ? allDigits(value)
                          : allDigits(std::string_view(value).substr(0, dot)) &&
                                allDigits(std::string_view(value).substr(dot + 1));
  double result = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  // The shape alone is not enough: a row of digits too long for a double is well shaped but sets
  // ec.
  if (!shaped || ec != std::errc{} || end != value.data() + value.size()) {
    throw UsageError("--" + option + ": '" + shown(value) +
                     "' is not a number of at least 0 (digits with '.' as separator, e.g. 4.5)");
  }
  return result;
}

// "dd.mm.yyyy" or "yyyy-mm-dd", every part with all its digits.
double parseDate(const std::string& option, const std::string& value) {
  const std::string_view v = value;
  int d = 0, m = 0, y = 0;
  bool shaped = false;
  // The length is tested first, so the fixed positions that follow exist. With "05.03.2024" the
  // parts are "05", "03" and "2024", giving d = 5, m = 3, y = 2024. Since each part is two or four
  // digits, std::stoi can neither throw nor overflow.
  if (v.size() == 10 && v[2] == '.' && v[5] == '.' && allDigits(v.substr(0, 2)) &&
      allDigits(v.substr(3, 2)) && allDigits(v.substr(6, 4))) {
    d = std::stoi(value.substr(0, 2));
    m = std::stoi(value.substr(3, 2));
    y = std::stoi(value.substr(6, 4));
    shaped = true;
  } else if (v.size() == 10 && v[4] == '-' && v[7] == '-' && allDigits(v.substr(0, 4)) &&
             allDigits(v.substr(5, 2)) && allDigits(v.substr(8, 2))) {
    y = std::stoi(value.substr(0, 4));
    m = std::stoi(value.substr(5, 2));
    d = std::stoi(value.substr(8, 2));
    shaped = true;
  }
  // The shape says nothing about the calendar: "31.02.2024" passes the digit tests and is left to
  // Date::valid. When no shape matched, the test stops before calling it.
  if (!shaped || !var::Date::valid(y, m, d)) {
    throw UsageError("--" + option + ": '" + shown(value) +
                     "' is not a date (dd.mm.yyyy or yyyy-mm-dd)");
  }
  return static_cast<double>(var::Date::fromYmd(y, m, d).days);
}

// Checks length, year and month of a YYYYMM number; the result stays a single integer, so 202403
// is March 2024.
std::int32_t parsePeriod(const std::string& option, const std::string& value) {
  // Text of another length becomes -1, which the next test refuses with the period message. Six
  // characters that are no integer, such as "2024-3", already fail inside parseInteger with its
  // own message.
  auto period = value.size() == 6 ? parseInteger<std::int32_t>(option, value) : -1;
  // 100001 is the first month of year 1000. The bound also refuses six characters that give a
  // smaller number: "012024" becomes 12024. The remainder is the month, so 202400 gives 0 and
  // 202413 gives 13, and both are refused.
  if (period < 100001 || period % 100 < 1 || period % 100 > 12) {
    throw UsageError("--" + option + ": '" + shown(value) +
                     "' is not a period YYYYMM (year and month 01..12, e.g. 202403)");
  }
  return period;
}

// Decides whether parseCommandLine consumes an argument for the option. A kind added to ValueKind
// counts as taking a value unless it is excluded here.
bool takesValue(ValueKind kind) {
  return kind != ValueKind::SetTrue && kind != ValueKind::SetFalse;
}

// Splits "--name=value" / "--name value"; advances i past a consumed value.
struct Arg {
  std::string name;
  // Empty optional means there was no "="; "--user=" gives a present but empty string, so the next
  // argument is not consumed.
  std::optional<std::string> inlineValue;
};

// The caller must have checked that the text begins with "--", since two characters are cut off
// unseen. Only the first "=" splits: "--db=a=b" gives the name "db" and the value "a=b". For
// "--size=3" the "=" is at 6, so the name is the 4 characters from position 2.
Arg splitArg(const std::string& a) {
  auto eq = a.find('=');
  if (eq == std::string::npos) return {a.substr(2), std::nullopt};
  return {a.substr(2, eq - 2), a.substr(eq + 1)};
}

// A forward-only cursor over copies of the arguments, without the program name. peek and next do
// not check the end, so done must be false before either is called.
class ArgReader {
 public:
  ArgReader(int argc, char** argv) : args_(argv + 1, argv + argc) {}
  bool done() const { return i_ >= args_.size(); }
  const std::string& peek() const { return args_[i_]; }
  std::string next() { return args_[i_++]; }
  // The inline value wins and leaves the cursor alone. Otherwise the next argument is taken as it
  // stands, even if it begins with "--", so a value is never mistaken for an option. The error
  // names the option only.
  std::string value(const Arg& arg) {
    if (arg.inlineValue) return *arg.inlineValue;
    if (done()) throw UsageError("--" + shown(arg.name) + " needs a value");
    return next();
  }

 private:
  std::vector<std::string> args_;
  std::size_t i_ = 0;
};

// Shared by both commands. True means that the option was recognised and its value already stored,
// which is why the branch for it in parseCommandLine has an empty body. False means that nothing
// was consumed, so the caller can go on comparing names.
bool credentialOption(const Arg& arg, ArgReader& in, db::Credentials& credentials) {
  if (arg.name == "user") {
    credentials.user = in.value(arg);
    return true;
  }
  if (arg.name == "password") {
    credentials.password = in.value(arg);
    return true;
  }
  return false;
}

// Reads everything after the word "demo-db", which the caller has already consumed. Options and
// FILE may come in any order.
DemoOptions parseDemo(ArgReader& in) {
  DemoOptions demo;
  bool haveFile = false;
  while (!in.done()) {
    std::string a = in.next();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix "--". Anything without it is FILE.
    if (a.rfind("--", 0) != 0) {
      if (haveFile) {
        throw UsageError("demo-db takes one FILE; '" + shown(a) + "' is one too many");
      }
      demo.file = a;
      haveFile = true;
      continue;
    }
    Arg arg = splitArg(a);
    if (arg.name == "size") {
      demo.size = parseInteger<int>("size", in.value(arg));
      if (demo.size < 1) throw UsageError("--size: the size must be at least 1");
    } else if (arg.name == "seed") {
      // The seed is unsigned, so parseInteger refuses a negative one.
      demo.seed = parseInteger<std::uint64_t>("seed", in.value(arg));
    } else if (arg.name == "sources" && !arg.inlineValue) {
      // A flag: "--sources=x" does not match this branch and ends as an unknown option.
      demo.sources = true;
    } else if (!credentialOption(arg, in, demo.credentials)) {
      // The name alone: a mistyped "--pasword=..." must not print its value.
      throw UsageError("demo-db: unknown option '--" + shown(arg.name) +
                       "' (reestr-host --help lists them)");
    }
  }
  // A separate flag rather than a test of the path, so an empty argument still counts as the one
  // FILE given.
  if (!haveFile) throw UsageError("demo-db needs the FILE of the new database");
  return demo;
}

}  // namespace

const std::vector<PrmOption>& prmOptions() {
  return kPrmOptions;
}
const std::vector<Method>& methods() {
  return kMethods;
}

const Method* findMethod(const std::string& name) {
  for (const auto& m : kMethods) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

// Returns at the first --help, without looking at later arguments or requiring --db; an error in
// an earlier argument is still thrown first. With no arguments the command keeps its default,
// Help.
CommandLine parseCommandLine(int argc, char** argv) {
  ArgReader in{argc, argv};
  CommandLine cl;
  if (in.done()) return cl;  // no arguments: the help
  // Recognised only as the first argument. Further along, "demo-db" would be looked up as a method
  // name and refused.
  if (in.peek() == "demo-db") {
    in.next();
    cl.command = CommandLine::Command::DemoDb;
    cl.demo = parseDemo(in);
    return cl;
  }
  cl.command = CommandLine::Command::Run;
  RunOptions& run = cl.run;
  while (!in.done()) {
    std::string a = in.next();
    if (a == "--help" || a == "-h") {
      cl.command = CommandLine::Command::Help;
      return cl;
    }
    if (a.rfind("--", 0) != 0) {
      const Method* m = findMethod(a);
      if (m == nullptr) {
        throw UsageError("unknown method '" + shown(a) +
                         "' (reestr-host --help lists the methods)");
      }
      // Naming a method twice adds it twice; the order and the repeats are kept.
      run.methods.push_back(m);
      continue;
    }
    Arg arg = splitArg(a);
    if (arg.name == "db") {
      run.dsn = in.value(arg);
    } else if (arg.name == "module") {
      run.module = in.value(arg);
    } else if (arg.name == "gui") {
      run.gui = true;
    } else if (arg.name == "help-context") {
      run.helpContext = parseInteger<std::int32_t>("help-context", in.value(arg));
    } else if (credentialOption(arg, in, run.credentials)) {
    } else if (const PrmOption* o = findPrmOption(arg.name)) {
      if (takesValue(o->kind)) {
        // Only the text is stored here. Whether it converts is found out in applyPrmOptions, which
        // needs the block. A repeated option adds a second entry, applied after the first.
        run.prmValues.emplace_back(o, in.value(arg));
      } else if (arg.inlineValue) {
        throw UsageError("--" + shown(arg.name) + " takes no value");
      } else {
        // The empty text only fills the pair; applyPrmOptions does not read it for flags.
        run.prmValues.emplace_back(o, std::string{});
      }
    } else {
      throw UsageError("unknown option '--" + shown(arg.name) +
                       "' (reestr-host --help lists them)");
    }
  }
  // Checked after the loop so that --db may stand anywhere. An empty "--db=" is refused here as
  // well.
  if (run.dsn.empty()) {
    throw UsageError("--db DB is required (a database file, or host:path / host/port:path)");
  }
  return cl;
}

// Values are written one by one in command-line order, so when one throws, those before it are
// already in the block.
void applyPrmOptions(const RunOptions& options, reestr::TReestrPrm& block) {
  for (const auto& [o, value] : options.prmValues) {
    const std::string name = o->name;
    try {
      // There is no default case: a new ValueKind needs its own case here, or its option would be
      // accepted and write nothing.
      switch (o->kind) {
        case ValueKind::Integer:
          block.setInt(*o->field, parseInteger<std::int32_t>(name, value));
          break;
        case ValueKind::Code:
          block.setInt(*o->field, parseCode<std::int32_t>(*o, value));
          break;
        case ValueKind::Code16:
          block.setUInt16(*o->field, parseCode<std::uint16_t>(*o, value));
          break;
        case ValueKind::Number:
          block.setDouble(*o->field, parseNumber(name, value));
          break;
        case ValueKind::Date:
          block.setDouble(*o->field, parseDate(name, value));
          break;
        case ValueKind::Period:
          block.setInt(*o->field, parsePeriod(name, value));
          break;
        case ValueKind::Text:
          block.setText(*o->field, value);
          break;
        case ValueKind::Dir: {
          // Trailing slashes are removed while more than one character is left: "/data/out//"
          // becomes "/data/out", but "/" stays the root instead of turning into an empty path.
          std::string dir = value;
          while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
          block.setText(*o->field, dir);
          break;
        }
        case ValueKind::SetTrue:
          block.setBool(*o->field, true);
          break;
        case ValueKind::SetFalse:
          block.setBool(*o->field, false);
          break;
      }
    } catch (const PrmError& e) {
      // The setters' errors get the option's name in front, so the user sees which argument to
      // change. The parse functions already name the option in theirs.
      throw UsageError("--" + name + ": " + e.what());
    }
  }
}

std::string shown(std::string_view value, std::size_t limit) {
  return text::printable(value, limit);
}

std::string helpText() {
  std::ostringstream out;
  out << "reestr-host: the project's host of the registry module (libreestr.so)\n"
         "\n"
         "Usage:\n"
         "  reestr-host demo-db FILE [--size N] [--seed S] [--sources] [--user U] [--password P]\n"
         "      creates a demo clinic database FILE (embedded); the same size and seed give the\n"
         "      same data; --sources adds the month's treatment courses, completed cases and\n"
         "      psychiatric courses to its visits\n"
         "  reestr-host --db DB [options] [METHOD...]\n"
         "      loads the module, creates the interface, hands it the attachment (SetDBHandle),\n"
         "      calls each METHOD in turn and releases the interface. Without METHOD it only\n"
         "      attaches and releases. Exit status 0 only when every method succeeded and no\n"
         "      failure reached the exception handler.\n"
         "\n"
         "Connection and host options:\n"
         "  --db DB            a database file (embedded), or host:path / host/port:path (server)\n"
         "  --user U           user name (default: ISC_USER)\n"
         "  --password P       password (default: ISC_PASSWORD, which keeps it off the command\n"
         "                     line); never printed\n"
         "  --module PATH      the module to load (default: libreestr.so beside reestr-host)\n"
         "  --gui              real windows: a main window that the module's dialogs belong to\n"
         "                     (default: the terminal)\n"
         "  --help-context N   calls SetHelpContext(N) before the methods\n"
         "  --help             this text\n"
         "\n"
         "Parameter block (TReestrPrm) options, one per field:\n";
  for (const auto& o : kPrmOptions) {
    std::string left =
        std::string("  --") + o.name + (o.valueName ? std::string(" ") + o.valueName : "");
    // Pads the left column to 24 characters so that the descriptions line up: "  --lpu ID" has 10
    // and gets 14 spaces. An entry of 24 or more gets two spaces instead, since resizing would cut
    // it or leave no gap.
    if (left.size() < 24)
      left.resize(24, ' ');
    else
      left += "  ";
    out << left << o.field->name << ": " << o.help << "\n";
  }
  out << "  Fields the module writes back (ResultText, RoundDiffSum, RoundRowCount, Period,\n"
         "  CalcKinds) are printed after the methods when they changed.\n"
         "\n"
         "Methods, called in the order given:\n";
  for (const auto& m : kMethods) {
    std::string left = std::string("  ") + m.name;
    // The same padding with a column of 32, because method names are longer: "
    // PrintAccountUslGroupedReport" takes 30 of them.
    if (left.size() < 32)
      left.resize(32, ' ');
    else
      left += "  ";
    out << left << m.help << "\n";
  }
  return out.str();
}

}  // namespace host
