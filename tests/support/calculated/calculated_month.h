// The demo clinic's month as the calculation dialog leaves it, for the suites that check what
// the calculation and the output make of it: the demo database created in a folder of its own,
// the settings of the own clinic loaded, every kind of the month calculated.
//
//   static std::unique_ptr<testsupport::CalculatedMonth> month;        // one per suite
//   month = std::make_unique<testsupport::CalculatedMonth>(
//       testsupport::MonthOptions{.sources = true});                    // with every source
//   for (const auto& row : month->select("SELECT ... WHERE X = ?", {1})) ...
//   TDtMdReeRslt rslt{month->dtMdObj()};
//
// With `.calculate = false` the month is left as the generator wrote it (a previous
// calculation bound to accounts) until calculate() is called. The database and its folder go
// with the object. Throws when the month cannot be created or calculated (the engine's
// LastError); the object owns the process's global settings meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/string_list.h"
#include "platform/db/attachment.h"
#include "platform/variant/variant.h"

class TDtMdObj;
class TDtMdReeIB;

namespace testsupport {

struct MonthOptions {
  int size = 1;          // the generator's size (1: a small clinic)
  bool sources = false;  // the extra sources of `demo-db --sources` (courses, cases ...)
  std::uint64_t seed = 42;
  bool calculate = true;
};

using Rows = std::vector<std::vector<var::Variant>>;

class CalculatedMonth {
 public:
  explicit CalculatedMonth(MonthOptions options = {});
  ~CalculatedMonth();
  CalculatedMonth(const CalculatedMonth&) = delete;
  CalculatedMonth& operator=(const CalculatedMonth&) = delete;

  // CalcRee over the month's kinds, as the dialog calls it; errors() holds its list after.
  void calculate();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path file() const { return folder_ / "demo.fdb"; }
  db::Attachment& attachment() { return *attachment_; }
  TDtMdObj& dtMdObj() { return *dtMdObj_; }
  TDtMdReeIB& engine() { return *engine_; }
  // The month's kinds of the own clinic (top level), in id order.
  const std::vector<std::int32_t>& kinds() const { return kinds_; }
  const StringList& errors() const { return errors_; }

  // The rows of a query in a read transaction of its own.
  Rows select(const std::string& sql, std::initializer_list<var::Variant> params = {}) const;
  // Statements in one write transaction, committed.
  void execute(std::initializer_list<std::string> sql);

 private:
  // The engine, the settings, the attachment and the folder, in this order.
  void release();

  std::filesystem::path folder_;
  std::unique_ptr<db::Attachment> attachment_;
  std::unique_ptr<TDtMdObj> dtMdObj_;
  std::unique_ptr<TDtMdReeIB> engine_;
  std::vector<std::int32_t> kinds_;
  StringList errors_;
};

}  // namespace testsupport
