/*
 * Splits the registry rows into cases and turns each case into block rows. It walks a clone of the
 * registry dataset in the source's index order to settle the order of the cases, then drops that
 * order, loads the context's tables for the rows and returns to single rows by bookmark. Within a
 * case the records are all read before the first block row is written, so the head row's record
 * can write its Z row ahead of the S blocks. A failed read or write becomes an exception, and the
 * catch turns it into the text and the false result.
 */
#include "output/record/rec_oms_build.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "output/record/rec_oms.h"

namespace {

struct Case {
  var::Variant recNmb;
  std::vector<ds::Bookmark> rows;  // in the order the rows were appended
};

// The cases of the registry rows in the order their first rows come in the dataset's order.
std::vector<Case> collectCases(ds::MemDataSet& walk, RecOmsContext& context, bool& renumber) {
  std::vector<Case> cases;
  // Holds positions in cases rather than pointers, because push_back may move the elements.
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> byKey;
  std::set<std::int64_t> kinds;
  renumber = false;
  for (walk.first(); !walk.eof(); walk.next()) {
    const var::Variant recNmb = walk.value("REC_NMB");
    const var::Variant kind = context.AccountKind(walk.value("REEACC_ID"));
    kinds.insert(kind.intOr(-1));
    if (recNmb.isNull()) {
      // A row without a number is a case of its own.
      renumber = true;
      cases.push_back({recNmb, {walk.bookmark()}});
      continue;
    }
    const auto key = std::make_pair(kind.intOr(-1), recNmb.asInt());
    // With two cases so far, a new key maps to 2, where the push_back then puts it; a known key
    // yields its earlier position.
    auto [at, inserted] = byKey.emplace(key, cases.size());
    if (inserted) cases.push_back({recNmb, {}});
    cases[at->second].rows.push_back(walk.bookmark());
  }
  if (kinds.size() > 1) renumber = true;
  // The index order has ranked the cases; within one, the append order decides the head row and
  // the order of the S blocks.
  for (Case& c : cases)
    std::stable_sort(c.rows.begin(), c.rows.end(),
                     [](const ds::Bookmark& a, const ds::Bookmark& b) { return a.row < b.row; });
  return cases;
}

}  // namespace

bool BuildRecOMSBlocks(TDtMdObj& dtMdObj, ds::MemDataSet& reestr, ds::MemDataSet& blocks,
                       TReeAccSetParams params, RecOmsBuildProgress& progress, std::string& error) {
  error.clear();
  // Must be taken before the first write, since the catch clears the dataset only if it held
  // nothing at the start.
  const bool wasEmpty = blocks.active() && blocks.recordCount() == 0;
  try {
    RecOmsContext context{dtMdObj};
    ds::MemDataSet walk = reestr.clone();
    if (!reestr.indexName().empty())
      walk.setIndex(reestr.indexName());
    else
      walk.setIndexFields(reestr.indexFieldNames());
    bool renumber = false;
    const std::vector<Case> cases = collectCases(walk, context, renumber);
    walk.setIndexFields("");
    context.LoadTables(walk, params);
    progress.Started(static_cast<std::int32_t>(cases.size()));

    for (std::size_t n = 0; n < cases.size(); ++n) {
      const Case& c = cases[n];
      const std::int64_t recNmb = c.recNmb.intOr(-1);
      const std::int64_t idCase = renumber ? static_cast<std::int64_t>(n + 1) : recNmb;
      // Every row is read once; the case's Z row comes from the record of its head row: its
      // first row without a parent course, else its first row.
      std::vector<std::unique_ptr<TRecOMS>> records;
      // Stays 0 if no row lacks a parent. collectCases adds a case together with its first row, so
      // records[head] exists.
      std::size_t head = 0;
      bool headFound = false;
      for (std::size_t i = 0; i < c.rows.size(); ++i) {
        walk.gotoBookmark(c.rows[i]);
        if (!headFound && walk.value("PRSCS_ID_PAR").isNull()) {
          head = i;
          headFound = true;
        }
        auto rec = std::make_unique<TRecOMS>(context);
        if (!rec->Read(walk, params, recNmb)) throw std::runtime_error(rec->ErrorText);
        // Set after Read, so that the build's number is the one that stands; Read itself gets the
        // registry number, or -1 without one.
        rec->IDCASE = idCase;
        records.push_back(std::move(rec));
      }
      if (!records[head]->WriteBlockZ(blocks, params))
        throw std::runtime_error(records[head]->ErrorText);
      for (const auto& rec : records)
        if (!rec->WriteBlockS(blocks, params)) throw std::runtime_error(rec->ErrorText);
      progress.CaseDone();
    }
    return true;
  } catch (const std::exception& failure) {
    error = failure.what();
    if (wasEmpty && blocks.active()) blocks.emptyDataSet();
    return false;
  }
}
