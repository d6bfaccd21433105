/*
 * Three queries run in one read transaction, and AddRows appends the results of each to one shared
 * vector. The prefixes "kind", "account" and "row" tell the tables apart once the final sort has
 * mixed the lines. Since '#' sorts before letters, the header lines end up first.
 */
#include "support/month_dump.h"

#include <algorithm>

#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace testsupport {

namespace {

// Null gets a visible mark, so it differs from an empty text in the dump.
std::string Text(const var::Variant& v) {
  return v.isNull() ? std::string{"<null>"} : v.text();
}

// The registry's columns in their order; UUIDs spelled out so that the dump stays text.
std::string RegistryColumns(db::Transaction& tx) {
  db::Statement names{tx,
                      "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE "
                      "RDB$RELATION_NAME = 'REESTR' ORDER BY RDB$FIELD_POSITION"};
  names.execute(tx);
  std::string columns;
  while (names.fetch()) {
    const std::string name = names.value(0).text();
    // The length test keeps size() - 5 from wrapping below zero. "AB_UUID" has 7 characters, so
    // the comparison starts at position 2 and matches.
    const bool uuid = name.size() > 5 && name.compare(name.size() - 5, 5, "_UUID") == 0;
    if (!columns.empty()) columns += ", ";
    columns += uuid ? "UUID_TO_CHAR(" + name + ") AS " + name : name;
  }
  return columns;
}

// The header is added before any fetch, so a query without rows still leaves one line.
void AddRows(db::Transaction& tx, const std::string& prefix, const std::string& sql,
             std::int32_t reeHdId, std::vector<std::string>& lines) {
  db::Statement rows{tx, sql};
  rows.execute(tx, {var::Variant{reeHdId}});
  std::string header = "#" + prefix;
  for (int i = 0; i < rows.columnCount(); ++i) header += "|" + rows.columnName(i);
  lines.push_back(std::move(header));
  while (rows.fetch()) {
    std::string line = prefix;
    for (int i = 0; i < rows.columnCount(); ++i) line += "|" + Text(rows.value(i));
    lines.push_back(std::move(line));
  }
}

}  // namespace

std::vector<std::string> MonthDump(db::Attachment& attachment, std::int32_t reeHdId) {
  db::Transaction tx{attachment, db::Tpb::read()};
  std::vector<std::string> lines;
  AddRows(tx, "kind",
          "SELECT REEHDITM_ID, REEHDITM_SM FROM REEHDITM WHERE REEHD_ID = ? AND REEHDITM_LEV = 0",
          reeHdId, lines);
  AddRows(tx, "account",
          "SELECT A.REEACC_ID, A.REEHDITM_ID, A.REEACC_SM FROM REEACCOUNT A JOIN REEHDITM K ON "
          "K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = ?",
          reeHdId, lines);
  AddRows(tx, "row", "SELECT " + RegistryColumns(tx) + " FROM REESTR WHERE REEHD_ID = ?", reeHdId,
          lines);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace testsupport
