/*
 * Supplies the SQL that checks, re-points and deletes a visit goal. One constant table pairs each
 * dependent code with its table and column; the constructor registers every code from it, and the
 * check and the replacement look the code up there, so both act on the same column.
 * SetReplaceCodeText has to succeed before ReplaceInDependent, whose UPDATE writes FReplaceCode.
 */
#include "model/vis_gl.h"

#include <fmt/format.h>

#include <limits>

namespace {

struct DependentTable {
  TObjDependent code;
  const char* table;
  const char* column;
  const char* caption;
};

// The tables whose rows name a visit goal, with the column that holds it.
constexpr DependentTable kDependents[] = {
    {odMedExmTp, "MEDEXMTP", "VISGL_CD", "Вид медицинского обследования (MEDEXMTP)"},
    {odPersSluch, "PERSSLUCH", "VISGL_ID", "ЗС лечения (PERSSLUCH)"},
    {odReeTpPrm, "REETPPRM", "VISGL_CD", "Вид реестра (REETPPRM)"},
    {odUslVisGoal, "USLVISGOAL", "VISGL_ID", "Цель посещения для услуги (USLVISGOAL)"},
    {odVisitMed, "VISITMED", "VISGL_CD", "Посещение (VISITMED)"},
};

const DependentTable* find(TObjDependent code) {
  for (const auto& d : kDependents)
    if (d.code == code) return &d;
  return nullptr;
}

}  // namespace

TVisGl::TVisGl(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TVisGl::Init();
  for (const auto& d : kDependents) AddDependent(d.code);
}

std::unique_ptr<TObjModel> TVisGl::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TVisGl>(dtMdObj);
}

void TVisGl::Init() {
  TObjModel::Init();
  VisGlName.clear();
  VisGlCdV025.clear();
  DtBeg = var::Date::today();
  DtEnd = var::Variant{};
}

void TVisGl::GetDependentSQL(TObjDependent dependent, std::string& sql, std::string& caption) {
  const DependentTable* d = find(dependent);
  if (!d) {
    sql.clear();
    caption.clear();
    return;
  }
  // RDB$DATABASE has exactly one row, so the answer is one row or none, however many rows use the
  // goal.
  sql =
      fmt::format("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT {1} FROM {0} WHERE ({1} = {2}))",
                  d->table, d->column, FID);
  caption = d->caption;
}

bool TVisGl::ReplaceInDependent(TObjDependent dependent) {
  const DependentTable* d = find(dependent);
  // An unknown code has nothing to re-point and counts as success.
  if (!d) return true;
  return ExecSQL(fmt::format("UPDATE {0} SET {1} = {2} WHERE {1} = {3}", d->table, d->column,
                             FReplaceCode, FID));
}

void TVisGl::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM VISGOAL WHERE VISGL_CD = {}", FID);
}

bool TVisGl::SetReplaceCodeText(const std::string& text) {
  try {
    std::int64_t code = var::Variant(text).asInt();
    // Checked before the cast: 4294967300 would narrow to 4 and name another goal. The throw lands
    // in the catch below, as unreadable text does, and FReplaceCode keeps its earlier value.
    if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
      throw var::VariantError(text);
    FReplaceCode = static_cast<int>(code);
    return true;
  } catch (const var::VariantError&) {
    FErrorMsg = "Код замены не переводится в число!";
    return false;
  }
}
