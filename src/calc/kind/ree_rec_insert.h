// Writes registry rows into REESTR: one statement prepared once and run with each row's values.
//
//   TReeRecInsert insert{writeTx};
//   insert.Run(writeTx, rec);        // throws; see below
//
// Before a row is written its code sets are checked in characters: SPCOCCUR_CD_SET at most 24,
// DSUN_CD_SET_SOP and DSUN_CD_SET_OSL at most 128 each (std::runtime_error with the message the
// user reads). The card number is cut to its first 40 characters. Money-like coefficients are
// stored as "0.00" would write them (REE_PAY_CF, REE_UET_CF, REE_UET_QTTY), CFDFTR_VAL as
// "0.00000"; the prices and the sum (PRSCS_PRICE 0.0 and USL_SM Null until a rule gives them
// values) as they are; UUID texts go through CHAR_TO_UUID.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db

struct TReeRec;

class TReeRecInsert {
 public:
  explicit TReeRecInsert(db::Transaction& tx);
  ~TReeRecInsert();
  TReeRecInsert(const TReeRecInsert&) = delete;
  TReeRecInsert& operator=(const TReeRecInsert&) = delete;

  // Checks and writes one row; its RDB$DB_KEY, valid for the transaction. A database failure
  // throws db::Error.
  std::string Run(db::Transaction& tx, const TReeRec& rec);

 private:
  std::unique_ptr<db::Statement> insert_;
  std::vector<var::Variant> params_;
};

// Throws std::runtime_error when a code set of the row is longer than its column allows.
void CheckReeRecLengths(const TReeRec& rec);

// The statement that writes the row, spelled with its values as literals: what error texts and
// LastSQL show of a failed row.
std::string ReeRecInsertText(const TReeRec& rec);
