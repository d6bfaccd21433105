// The rows of a kind as the registry types and the account binding read them, read once by the
// set: the row's own columns (one statement, no join), the service catalogue (one statement), and,
// on first use, the patients and the policies of the kind (one statement each). Null columns are
// empty optionals.
//
//   KindRows rows{tx, kind.ReeHdItmID};
//   for (const KindRow& row : rows.Rows())
//     if (const KindService* usl = rows.Service(row.USL_ID_REE)) ...
//   const KindPerson* prs = rows.Person(tx, row.PRS_CD);   // none: not on file
//
// The rows are what the database held when they were read: a step that writes one of these
// columns of the kind's rows after the read must read them again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/variant/variant.h"

namespace db {
class Transaction;
}

struct KindRow {
  // Every number column is an INTEGER or a SMALLINT: 32 bits keep the rows of a large kind small.
  using Number = std::optional<std::int32_t>;
  using Day = std::optional<var::Date>;

  std::string dbKey;  // RDB$DB_KEY, valid for the transaction that read it
  Number REETP_CD, SELR_CD, PRS_CD, PRS_CD_PAR, PRSCS_CD, PRSSL_ID, USL_ID_REE, PRSINS_ID, TPP_CD,
      RGNTP_CD, PRSSL_CLOSED, INSC_CD, REEACCTP_ID, CNTRCT_ID, REEACC_ID;
  Day VIS_DT, DT_BEG, DT_END;
  std::optional<std::string> DSUN_CD, RGN_CD;  // as stored, trailing blanks included
  bool PRSSLONC = false;                       // PRSSLONC_ID is not Null
};

// A service of the catalogue (USL) with the attributes the types and the groups test.
struct KindService {
  KindRow::Number PRGTP_ID, USLGRP_CD, USLTP_ID;
};

// A patient on file: birth date and whether an insurance number is on file.
struct KindPerson {
  KindRow::Day PRS_DT_BITH;
  bool snils = false;
};

// A policy on file: whether it has neither series nor number.
struct KindPolicy {
  bool noNumber = false;
};

struct TReeRec;

// The row as the registry insert wrote `rec`, with the key the insert gave it: what a read of it
// would give before any other step writes it.
KindRow KindRowOf(const TReeRec& rec, std::string dbKey);

class KindRows {
 public:
  // Reads the kind's rows and the service catalogue in `tx`.
  KindRows(db::Transaction& tx, std::int32_t reeHdItmID);
  // The kind's rows as they were written (KindRowOf), and the service catalogue read in `tx`.
  KindRows(db::Transaction& tx, std::int32_t reeHdItmID, std::vector<KindRow> written);

  const std::vector<KindRow>& Rows() const { return rows_; }
  // The service of `usl` in the catalogue; none for Null or a service not there.
  const KindService* Service(const KindRow::Number& usl) const;
  // The patient / policy on file; none for Null or one not on file. The kind's patients and
  // policies are read, by one statement, at the first call of either.
  const KindPerson* Person(db::Transaction& tx, const KindRow::Number& prs);
  const KindPolicy* Policy(db::Transaction& tx, const KindRow::Number& prsIns);

 private:
  void ReadServices(db::Transaction& tx);
  void ReadPersonsAndPolicies(db::Transaction& tx);

  std::int32_t reeHdItmID_;
  std::vector<KindRow> rows_;
  std::unordered_map<std::int32_t, KindService> services_;
  std::optional<std::unordered_map<std::int32_t, KindPerson>> persons_;
  std::optional<std::unordered_map<std::int32_t, KindPolicy>> policies_;
};
