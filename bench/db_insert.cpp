// 100,000 inserts of an 11-column row in one transaction: through db::Statement (prepared once,
// values bound as var::Variant) against the raw ISC API binding the same values into its own
// XSQLDA. Both read the same pre-built rows, so the ratio is the cost of the layer alone.
// Runs alternate (raw, layer, layer, raw, ...) into fresh tables and the best of each counts.
//
//   bench_db_insert [rows] [rounds]
#include <ctime>
// ctime must come first: ibase.h uses struct tm without including it.
#include <ibase.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/db/attachment.h"
#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

// This count sizes Row and the XSQLDA. The column lists below and the eleven question marks in
// both INSERT texts are written by hand, so a new column means changing all of them together.
constexpr int kColumns = 11;
using Row = std::array<var::Variant, kColumns>;

// The order matches the indexes filled in makeRows, and the type of each column decides which case
// of insertRaw handles it.
const char* const kTable =
    "(ID INTEGER NOT NULL, PRS_ID INTEGER, USL_CD VARCHAR(20), PRS_NAME VARCHAR(64), "
    "D_BEG DATE, D_END DATE, PRICE NUMERIC(15,2), SUM_ NUMERIC(15,2), KOEF DOUBLE PRECISION, "
    "CLOSED SMALLINT, NOTE VARCHAR(100))";
const char* const kColumnList =
    "(ID, PRS_ID, USL_CD, PRS_NAME, D_BEG, D_END, PRICE, SUM_, KOEF, CLOSED, NOTE)";

// Deterministic rows of the shapes the calculation writes: ids, codes, Cyrillic names, dates
// with a NULL end on every other row, money, a coefficient, a flag and an occasional note.
std::vector<Row> makeRows(int count) {
  static const char* const kNames[] = {"Иванов Иван Иванович", "Петрова Мария Сергеевна",
                                       "Сидоров Пётр", "Кузнецова Анна Викторовна"};
  std::vector<Row> rows(count);
  const var::Date start = var::Date::fromYmd(2021, 1, 1);
  // Each value depends only on i, so a given count yields the same rows on every run.
  for (int i = 0; i < count; ++i) {
    Row& r = rows[i];
    r[0] = i + 1;
    r[1] = 1000 + i % 5000;
    r[2] = "B01." + std::to_string(i % 97);
    r[3] = kNames[i % 4];
    r[4] = var::Date{start.days + i % 365};
    // Even rows end ten days after they begin and odd rows get NULL, so both roads also bind NULL
    // dates.
    r[5] = i % 2 ? var::Variant{} : var::Variant{var::Date{start.days + i % 365 + 10}};
    r[6] = var::Decimal{12345 + i % 1000, 2};
    // Units are hundredths. For i = 1 this is 12346 * 2 = 24692, stored as 246.92.
    r[7] = var::Decimal{(12345 + i % 1000) * (1 + i % 3), 2};
    r[8] = 1.0 + (i % 10) / 10.0;
    r[9] = i % 2;
    r[10] = i % 10 == 0 ? var::Variant{"проверено вручную"} : var::Variant{};
  }
  return rows;
}

// fb_interpret moves the status pointer on by one message per call and returns 0 when none is
// left, so the loop prints the whole error chain.
[[noreturn]] void fail(const ISC_STATUS* status, const char* what) {
  char line[512];
  std::fprintf(stderr, "%s failed:", what);
  while (fb_interpret(line, sizeof line, &status) > 0) std::fprintf(stderr, " %s", line);
  std::fputc('\n', stderr);
  std::exit(1);
}

// A vector that starts with 1 and then a nonzero code holds an error. Success leaves 0 in the
// second slot, and so does a vector that carries only warnings.
void check(const ISC_STATUS* status, const char* what) {
  if (status[0] == 1 && status[1] != 0) fail(status, what);
}

// The hand-written baseline: one XSQLDA laid out for the described types, filled per row.
void insertRaw(db::Attachment& attachment, const std::string& table, const std::vector<Row>& rows) {
  ISC_STATUS_ARRAY status;
  isc_db_handle db = attachment.handle();
  isc_tr_handle tr = 0;
  // The parameter block is the same one insertLayer uses, so both roads write under equal
  // transaction options. The named string keeps the bytes alive for the call.
  const std::string tpb = db::Tpb::write().bytes;
  isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(tpb.size()), tpb.data());
  check(status, "start");
  isc_stmt_handle stmt = 0;
  isc_dsql_allocate_statement(status, &db, &stmt);
  check(status, "allocate");
  const std::string sql =
      "INSERT INTO " + table + " " + kColumnList + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  // Length 0 tells the API that the text is null-terminated.
  isc_dsql_prepare(status, &tr, &stmt, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
  check(status, "prepare");
  // XSQLDA declares room for a single variable, so the macro computes the size for all columns and
  // the vector supplies the raw storage.
  std::vector<char> sqlda(XSQLDA_LENGTH(kColumns));
  auto* in = reinterpret_cast<XSQLDA*>(sqlda.data());
  in->version = SQLDA_VERSION1;
  // sqln is the capacity and must be set before the describe call, which fills in only as many
  // entries as it allows.
  in->sqln = kColumns;
  isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, in);
  check(status, "describe");
  std::vector<std::vector<std::int64_t>> data(kColumns);  // 8-byte aligned buffers
  std::vector<short> nulls(kColumns);
  for (int c = 0; c < kColumns; ++c) {
    XSQLVAR& v = in->sqlvar[c];
    // The low bit of sqltype marks a nullable value. Setting it for every column, even the NOT
    // NULL one, makes the API read sqlind each time: 496 becomes 497.
    v.sqltype = static_cast<short>((v.sqltype & ~1) | 1);
    // Room for the longest value plus the two length bytes of a VARCHAR, rounded up to whole
    // 8-byte words. A sqllen of 20 gives 29 / 8 = 3 words, or 24 bytes.
    data[c].resize(static_cast<std::size_t>(v.sqllen + 2 + 7) / 8);
    // The descriptor keeps bare pointers into data and nulls, so neither may be resized after this
    // loop.
    v.sqldata = reinterpret_cast<char*>(data[c].data());
    v.sqlind = &nulls[c];
  }
  for (const Row& row : rows) {
    for (int c = 0; c < kColumns; ++c) {
      XSQLVAR& v = in->sqlvar[c];
      const var::Variant& value = row[c];
      // An indicator of -1 means NULL. The bytes left in the buffer from an earlier row are then
      // ignored, which is why the copy can be skipped.
      nulls[c] = value.isNull() ? -1 : 0;
      if (value.isNull()) continue;
      char* p = v.sqldata;
      // The nullable bit set above has to be masked off, or no case would match.
      switch (v.sqltype & ~1) {
        case SQL_LONG: {
          const auto x = static_cast<ISC_LONG>(std::get<std::int64_t>(value.storage()));
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_SHORT: {
          const auto x = static_cast<short>(std::get<std::int64_t>(value.storage()));
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_INT64: {
          // The units are copied without rescaling, so the Decimal must carry the same scale as
          // its column, here 2.
          const auto x = std::get<var::Decimal>(value.storage()).units;
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_DOUBLE: {
          const double x = std::get<double>(value.storage());
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_TYPE_DATE: {
          // var::Date and ISC_DATE count days from different starting days, and the constant
          // shifts one to the other.
          const ISC_DATE x = std::get<var::Date>(value.storage()).days + 15018;
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_VARYING: {
          const std::string& s = std::get<std::string>(value.storage());
          // A VARCHAR travels as a two-byte length followed by the bytes, without a terminator.
          // The length counts bytes, not characters, and must not exceed the described sqllen.
          const auto len = static_cast<short>(s.size());
          std::memcpy(p, &len, sizeof len);
          std::memcpy(p + 2, s.data(), s.size());
          break;
        }
        // The six cases cover the types in kTable. A column of another type needs its own case
        // here.
        default:
          std::fprintf(stderr, "unexpected type %d\n", v.sqltype);
          std::exit(1);
      }
    }
    isc_dsql_execute(status, &tr, &stmt, SQLDA_VERSION1, in);
    check(status, "execute");
  }
  isc_dsql_free_statement(status, &stmt, DSQL_drop);
  check(status, "free");
  isc_commit_transaction(status, &tr);
  check(status, "commit");
}

// Preparing and committing happen inside this function, as in insertRaw, so the timed spans cover
// the same work.
void insertLayer(db::Attachment& attachment, const std::string& table,
                 const std::vector<Row>& rows) {
  db::Transaction tx{attachment, db::Tpb::write()};
  db::Statement insert{
      tx, "INSERT INTO " + table + " " + kColumnList + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
  for (const Row& row : rows) insert.execute(tx, row);
  tx.commit();
}

// Counts and sums over every column of a table, as one text.
std::string tableDigest(db::Attachment& attachment, const std::string& table) {
  // The aggregates don't depend on row order, and COUNT of a nullable column skips NULLs. Ten rows
  // give COUNT 10, SUM(ID) 55, COUNT(D_END) 5 and COUNT(NOTE) 1.
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement digest{tx,
                       "SELECT COUNT(*), SUM(ID), SUM(PRS_ID), SUM(CHAR_LENGTH(USL_CD)), "
                       "SUM(CHAR_LENGTH(PRS_NAME)), SUM(D_BEG - DATE '2021-01-01'), "
                       "COUNT(D_END), SUM(PRICE), SUM(SUM_), SUM(KOEF), SUM(CLOSED), COUNT(NOTE) "
                       "FROM " +
                           table};
  std::string text;
  for (const auto& value : digest.one(tx)) text += value.text() + " ";
  tx.commit();
  return text;
}

double seconds(const std::function<void()>& run) {
  // A steady clock isn't affected by changes to the system time during a run.
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // The process id keeps benchmarks running at the same time in separate database files.
  const auto path = std::filesystem::temp_directory_path() /
                    ("bench-db-insert-" + std::to_string(::getpid()) + ".fdb");
  std::filesystem::remove(path);
  try {
    // Built once before any timing, so creating the values adds nothing to either figure.
    const std::vector<Row> rows = makeRows(count);
    // Starting from the largest double lets the first measured time replace it in std::min.
    double raw = std::numeric_limits<double>::max();
    double layer = std::numeric_limits<double>::max();
    {
      // The attachment lives only in this block, so it is destroyed before the file is removed
      // below, also when a db::Error leaves the block.
      db::Attachment attachment = db::Attachment::create(path.string(), {"SYSDBA", "", ""});
      // One warm-up table plus two per round: three rounds need B0 to B6.
      for (int i = 0; i < 2 * rounds + 1; ++i)
        attachment.executeImmediate("CREATE TABLE B" + std::to_string(i) + " " + kTable);
      insertRaw(attachment, "B0", rows);  // warm-up: page cache, file growth
      for (int i = 0; i < rounds; ++i) {
        // Round 0 fills B1 and B2, round 1 fills B3 and B4, so no run inserts into a table that
        // already has rows.
        const std::string first = "B" + std::to_string(2 * i + 1);
        const std::string second = "B" + std::to_string(2 * i + 2);
        // Alternate which one runs first, so that neither always meets a warmer file.
        if (i % 2 == 0) {
          raw = std::min(raw, seconds([&] { insertRaw(attachment, first, rows); }));
          layer = std::min(layer, seconds([&] { insertLayer(attachment, second, rows); }));
        } else {
          layer = std::min(layer, seconds([&] { insertLayer(attachment, first, rows); }));
          raw = std::min(raw, seconds([&] { insertRaw(attachment, second, rows); }));
        }
      }
      // A figure counts only when both roads stored the same rows.
      const std::string reference = tableDigest(attachment, "B0");
      // B0 was filled by the raw road, so a difference in any later table, raw or layer, ends the
      // benchmark without a ratio.
      for (int i = 1; i <= 2 * rounds; ++i) {
        const std::string table = "B" + std::to_string(i);
        if (tableDigest(attachment, table) != reference) {
          std::fprintf(stderr, "table %s differs from B0: %s\n", table.c_str(), reference.c_str());
          std::filesystem::remove(path);
          return 1;
        }
      }
    }
    std::filesystem::remove(path);
    std::printf("raw ISC API:   %d rows in %.3f s (%.0f rows/s)\n", count, raw, count / raw);
    std::printf("db::Statement: %d rows in %.3f s (%.0f rows/s)\n", count, layer, count / layer);
    // Above 1 the layer is slower: 0.33 s against 0.30 s prints 1.10.
    std::printf("db_insert ratio %.2f target 1.10\n", layer / raw);
  } catch (const db::Error& e) {
    std::filesystem::remove(path);
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
