/*
 * Holds one kind's registry rows in memory and answers look-ups by code from hash maps, so the
 * steps that use them run no query per row. Both constructors read the service catalogue first;
 * one then reads the rows from REESTR, the other takes rows that KindRowOf made from inserted
 * records, and the two must yield the same values. Patients and policies wait for the first Person
 * or Policy call, which fills both maps from one joined read of the kind's stored rows. Nothing is
 * read again after that, so later changes in the database do not show.
 */
#include "calc/kind/kind_rows.h"

#include <utility>

#include "calc/kind/ree_rec.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

// The constructor reads these columns by position: the key at 0, fifteen numbers at 1 to 15, three
// dates at 16 to 18, two texts at 19 and 20, and PRSSLONC_ID at 21. A column added or moved here
// must move there too, or values land in the wrong fields.
const char* const kRows =
    "SELECT Ree.RDB$DB_KEY, Ree.REETP_CD, Ree.SELR_CD, Ree.PRS_CD, Ree.PRS_CD_PAR, Ree.PRSCS_CD, "
    "Ree.PRSSL_ID, Ree.USL_ID_REE, Ree.PRSINS_ID, Ree.TPP_CD, Ree.RGNTP_CD, Ree.PRSSL_CLOSED, "
    "Ree.INSC_CD, Ree.REEACCTP_ID, Ree.CNTRCT_ID, Ree.REEACC_ID, Ree.VIS_DT, Ree.DT_BEG, "
    "Ree.DT_END, Ree.DSUN_CD, Ree.RGN_CD, Ree.PRSSLONC_ID FROM REESTR Ree WHERE Ree.REEHDITM_ID = "
    "?";
// The service list is a small table: read whole, it is looked up in memory instead of once a row.
const char* const kServices = "SELECT USL_CD, PRGTP_ID, USLGRP_CD, USLTP_ID FROM USL";
// The patients and policies of the kind, each once, by their primary keys: one read of the
// kind's rows gives both.
const char* const kPersonsAndPolicies =
    "SELECT Prs.PRS_CD, Prs.PRS_DT_BITH, IIF(Prs.PRS_SNILS IS NULL, 0, 1), PrsIns.PRSINS_ID, "
    "IIF((PrsIns.PRSINS_POLICY_SER IS NULL) AND (PrsIns.PRSINS_POLICY_NMB IS NULL), 1, 0) FROM "
    "(SELECT DISTINCT Ree.PRS_CD, Ree.PRSINS_ID FROM REESTR Ree WHERE Ree.REEHDITM_ID = ?) Kind "
    "LEFT JOIN PERSON Prs ON (Prs.PRS_CD = Kind.PRS_CD) LEFT JOIN PERSINS PrsIns ON "
    "(PrsIns.PRSINS_ID = Kind.PRSINS_ID)";

KindRow::Number NumberOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return static_cast<std::int32_t>(v.asInt());
}

KindRow::Day DayOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asDate();
}

std::optional<std::string> TextOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asString();
}

// A Null id and an id not in the map both give nullptr. The pointer leads into the map, so it
// lasts as long as the map is neither replaced nor destroyed.
template <typename T>
const T* Find(const std::unordered_map<std::int32_t, T>& map, const KindRow::Number& id) {
  if (!id) return nullptr;
  const auto found = map.find(*id);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

// REETP_CD and REEACC_ID stay empty. The other fields must match what kRows would read back, so a
// column added to KindRow has to be filled here as well as in the reading constructor.
KindRow KindRowOf(const TReeRec& rec, std::string dbKey) {
  KindRow r;
  r.dbKey = std::move(dbKey);
  // The insert writes neither a type nor an account.
  r.SELR_CD = rec.SELR_CD;
  r.PRS_CD = rec.PRS_CD;
  r.PRS_CD_PAR = rec.PRS_CD_PAR;
  r.PRSCS_CD = NumberOf(rec.PRSCS_CD);
  r.PRSSL_ID = NumberOf(rec.PRSSL_ID);
  r.USL_ID_REE = NumberOf(rec.USL_ID_REE);
  r.PRSINS_ID = NumberOf(rec.PRSINS_ID);
  r.TPP_CD = NumberOf(rec.TPP_CD);
  r.RGNTP_CD = NumberOf(rec.RGNTP_CD);
  r.PRSSL_CLOSED = rec.PRSSL_CLOSED;
  r.INSC_CD = NumberOf(rec.INSC_CD);
  r.REEACCTP_ID = rec.REEACCTP_ID;
  r.CNTRCT_ID = NumberOf(rec.CNTRCT_ID);
  r.VIS_DT = DayOf(rec.VIS_DT);
  r.DT_BEG = rec.DT_BEG;
  r.DT_END = rec.DT_END;
  // Texts go into the table as their text.
  if (!rec.DSUN_CD.isNull()) r.DSUN_CD = rec.DSUN_CD.text();
  if (!rec.RGN_CD.isNull()) r.RGN_CD = rec.RGN_CD.text();
  r.PRSSLONC = !rec.PRSSLONC_ID.isNull();
  return r;
}

void KindRows::ReadServices(db::Transaction& tx) {
  db::Statement read{tx, kServices};
  read.execute(tx);
  while (read.fetch())
    services_.emplace(read.getInt(0), KindService{NumberOf(read.value(1)), NumberOf(read.value(2)),
                                                  NumberOf(read.value(3))});
}

KindRows::KindRows(db::Transaction& tx, std::int32_t reeHdItmID, std::vector<KindRow> written)
    : reeHdItmID_(reeHdItmID), rows_(std::move(written)) {
  ReadServices(tx);
}

KindRows::KindRows(db::Transaction& tx, std::int32_t reeHdItmID) : reeHdItmID_(reeHdItmID) {
  ReadServices(tx);
  db::Statement read{tx, kRows};
  read.execute(tx, {var::Variant{reeHdItmID}});
  while (read.fetch()) {
    KindRow& r = rows_.emplace_back();
    r.dbKey = read.value(0).asString();
    // The order follows the SELECT list from column 1; the loop below leaves col at 16, where the
    // dates begin.
    KindRow::Number* const numbers[] = {
        &r.REETP_CD,     &r.SELR_CD,    &r.PRS_CD,      &r.PRS_CD_PAR, &r.PRSCS_CD,
        &r.PRSSL_ID,     &r.USL_ID_REE, &r.PRSINS_ID,   &r.TPP_CD,     &r.RGNTP_CD,
        &r.PRSSL_CLOSED, &r.INSC_CD,    &r.REEACCTP_ID, &r.CNTRCT_ID,  &r.REEACC_ID};
    int col = 1;
    for (KindRow::Number* n : numbers) *n = NumberOf(read.value(col++));
    r.VIS_DT = DayOf(read.value(col++));
    r.DT_BEG = DayOf(read.value(col++));
    r.DT_END = DayOf(read.value(col++));
    r.DSUN_CD = TextOf(read.value(col++));
    r.RGN_CD = TextOf(read.value(col++));
    r.PRSSLONC = !read.value(col).isNull();
  }
}

const KindService* KindRows::Service(const KindRow::Number& usl) const {
  return Find(services_, usl);
}

// Both maps are built aside and moved in at the end, so a failed read leaves both members empty
// and the next call tries again. A patient with policies 20 and 21 comes back in two rows: emplace
// keeps the first patient entry and adds both policies.
void KindRows::ReadPersonsAndPolicies(db::Transaction& tx) {
  std::unordered_map<std::int32_t, KindPerson> persons;
  std::unordered_map<std::int32_t, KindPolicy> policies;
  db::Statement read{tx, kPersonsAndPolicies};
  read.execute(tx, {var::Variant{reeHdItmID_}});
  while (read.fetch()) {
    // The left joins give Null keys for a patient or policy not on file; such a key gets no entry,
    // so the look-up later returns nullptr.
    if (!read.value(0).isNull())
      persons.emplace(static_cast<std::int32_t>(read.getInt(0)),
                      KindPerson{DayOf(read.value(1)), read.getInt(2) == 1});
    if (!read.value(3).isNull())
      policies.emplace(static_cast<std::int32_t>(read.getInt(3)), KindPolicy{read.getInt(4) == 1});
  }
  persons_ = std::move(persons);
  policies_ = std::move(policies);
}

const KindPerson* KindRows::Person(db::Transaction& tx, const KindRow::Number& prs) {
  if (!persons_) ReadPersonsAndPolicies(tx);
  return Find(*persons_, prs);
}

const KindPolicy* KindRows::Policy(db::Transaction& tx, const KindRow::Number& prsIns) {
  if (!policies_) ReadPersonsAndPolicies(tx);
  return Find(*policies_, prsIns);
}
