/*
 * Fills the settings members from the code and value rows of GLBVAR. The table kKeys ties each
 * code to a kind of rows, a member and a rule for bad text; Load and LoadLPU send their rows
 * through LoadRows to Apply, which looks the code up and writes the member. Init and Clear go
 * through the same table to restore defaults, while LoadLPUNames reads the clinic's names from
 * LPU. All reading shares QryRd1, so each reader closes it before the next one sets its text. The
 * single shared object is created by GetGlbVar and freed by FreeGlbVar.
 */
#include "data/glbvar.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "platform/text/encoding.h"

namespace {

// What a text that is no integer does to a key: ignored (the member keeps its value) or the end
// of the load.
enum class OnBad { Keep, Abort };

using Member = std::variant<std::int16_t TGlbVarSettings::*, std::int32_t TGlbVarSettings::*,
                            std::uint8_t TGlbVarSettings::*, bool TGlbVarSettings::*,
                            std::string TGlbVarSettings::*, var::Variant TGlbVarSettings::*>;

// The scope decides both which rows may set a key and which reset restores it: a clinic code met
// among the common rows is ignored, and the other way round.
enum class Scope { Common, Clinic };

// One setting. The type of the member pointer selects the conversion in Apply, so a new setting of
// a supported type needs only its member and a line in kKeys.
struct Key {
  std::string_view name;
  Scope scope;
  Member member;
  OnBad onBad;  // integers and flags only
};

using S = TGlbVarSettings;
constexpr Scope kCommon = Scope::Common;
constexpr Scope kClinic = Scope::Clinic;
constexpr OnBad kKeep = OnBad::Keep;
constexpr OnBad kAbort = OnBad::Abort;

// Every key the module reads, the rows it comes from and what a bad value does. Defaults are
// the initial values of TGlbVarSettings.
const Key kKeys[] = {
    // Common rows.
    {"TPP_CD_OMS", kCommon, &S::TPP_CD_OMS, kKeep},
    {"TPP_CD_BUDGET", kCommon, &S::TPP_CD_BUDGET, kKeep},
    {"TPP_CD_DMS", kCommon, &S::TPP_CD_DMS, kKeep},
    {"WEIGHT_BITH_MIN_NORM", kCommon, &S::WEIGHT_BITH_MIN_NORM, kKeep},
    {"DSCH_CD_FIRST", kCommon, &S::DSCH_CD_FIRST, kKeep},
    {"DSCH_CD_SECOND", kCommon, &S::DSCH_CD_SECOND, kKeep},
    {"ISHDZAB_ID_DEATH_STAC", kCommon, &S::ISHDZAB_ID_DEATH_STAC, kKeep},
    {"ISHDZAB_ID_DEATH_DAYSTAC", kCommon, &S::ISHDZAB_ID_DEATH_DAYSTAC, kKeep},
    {"TPP_CD_PAY", kCommon, &S::TPP_CD_PAY, kKeep},
    {"TPP_CD_OTHER", kCommon, &S::TPP_CD_OTHER, kKeep},
    {"USLGRP_CD_AMBUL", kCommon, &S::USLGRP_CD_AMBUL, kKeep},
    {"USLGRP_CD_DAYSTAC", kCommon, &S::USLGRP_CD_DAYSTAC, kKeep},
    {"USLGRP_CD_STAC", kCommon, &S::USLGRP_CD_STAC, kKeep},
    {"USLTP_ID_STD", kCommon, &S::USLTP_ID_STD, kAbort},
    {"USLTP_ID_EXP", kCommon, &S::USLTP_ID_EXP, kAbort},
    {"UNLOAD_DLL", kCommon, &S::UNLOAD_DLL, kAbort},
    {"GLBV_DB_VERSION", kCommon, &S::GLBV_DB_VERSION, kKeep},
    {"SMB_SEP", kCommon, &S::SMB_SEP, kKeep},
    {"VISGL_CD_PROFIL_SET", kCommon, &S::VISGL_CD_PROFIL_SET, kKeep},
    {"VISGL_CD_ZABOL_SET", kCommon, &S::VISGL_CD_ZABOL_SET, kKeep},
    {"DSCH_CD_FIRST_SET", kCommon, &S::DSCH_CD_FIRST_SET, kKeep},
    {"RSLTOBR_ID_OK", kCommon, &S::RSLTOBR_ID_OK, kKeep},
    {"SCST_ID_ORGANIZ", kCommon, &S::SCST_ID_ORGANIZ, kKeep},
    {"SCST_ID_PENS", kCommon, &S::SCST_ID_PENS, kKeep},
    {"SCST_ID_UNORGANIZ", kCommon, &S::SCST_ID_UNORGANIZ, kKeep},
    {"SCST_ID_WORKING", kCommon, &S::SCST_ID_WORKING, kKeep},

    // The clinic's rows.
    {"GLBV_DAY_BEG", kClinic, &S::GLBV_DAY_BEG, kKeep},
    {"GLBV_MONTH_INDIC_BEG", kClinic, &S::GLBV_MONTH_INDIC_BEG, kKeep},
    {"PRSCRD_NMB_TP", kClinic, &S::PRSCRD_NMB_TP, kKeep},
    {"PAYMENT_MODE", kClinic, &S::PAYMENT_MODE, kAbort},
    {"ANONIM_NMB", kClinic, &S::ANONIM_NMB, kKeep},
    {"MM_STEP", kClinic, &S::MM_STEP, kKeep},
    {"IS_MDHLP_DAYSTAC_SPEC", kClinic, &S::IS_MDHLP_DAYSTAC_SPEC, kAbort},
    {"IS_LINK_PERSON", kClinic, &S::IS_LINK_PERSON, kAbort},
    {"REE_PRSCRD_NMB_EXT", kClinic, &S::REE_PRSCRD_NMB_EXT, kAbort},
    {"IS_CNTRCT_ACT_PRINT", kClinic, &S::IS_CNTRCT_ACT_PRINT, kAbort},
    {"IS_CNTRCT_ANNX_PRINT", kClinic, &S::IS_CNTRCT_ANNX_PRINT, kAbort},
    {"IS_CNTRCT_REPRES_SINGLE", kClinic, &S::IS_CNTRCT_REPRES_SINGLE, kAbort},
    {"IS_PRS_IDS_PAY_PRINT", kClinic, &S::IS_PRS_IDS_PAY_PRINT, kAbort},
    {"PRSSL_VIS_DT_MAX_CHECK", kClinic, &S::PRSSL_VIS_DT_MAX_CHECK, kAbort},
    {"CNTRCT_EXCTV_REQ", kClinic, &S::CNTRCT_EXCTV_REQ, kAbort},
    {"CNTRCTITM_EXCTV_REQ", kClinic, &S::CNTRCTITM_EXCTV_REQ, kAbort},
    {"IS_PUBLIC_USL_NAME_CHECK", kClinic, &S::IS_PUBLIC_USL_NAME_CHECK, kAbort},
    {"IS_PRINT_SECOND_PAGE", kClinic, &S::IS_PRINT_SECOND_PAGE, kAbort},
    {"IS_CALC_PRSCERTIFPAY_NMB", kClinic, &S::IS_CALC_PRSCERTIFPAY_NMB, kAbort},
    {"PAYMASTER_FROM_CRM", kClinic, &S::PAYMASTER_FROM_CRM, kAbort},
    {"USE_DISP_UCH", kClinic, &S::USE_DISP_UCH, kAbort},
    {"USE_CONTR", kClinic, &S::USE_CONTR, kAbort},
    {"USE_HSP_SHEET", kClinic, &S::USE_HSP_SHEET, kAbort},
    {"USE_UCH", kClinic, &S::USE_UCH, kAbort},
    {"USE_PHONE_MASK", kClinic, &S::USE_PHONE_MASK, kAbort},
    {"RGN_CD_MAIN", kClinic, &S::RGN_CD_MAIN, kKeep},
    {"PODR_ID_POLIKL_SET", kClinic, &S::PODR_ID_POLIKL_SET, kKeep},
    {"PUBLIC_USL_NAME_CHECK", kClinic, &S::PUBLIC_USL_NAME_CHECK, kKeep},
    {"USL_CD_HOME_SET", kClinic, &S::USL_CD_HOME_SET, kKeep},
    {"LPU_OGRN", kClinic, &S::LPU_OGRN, kKeep},
    {"LPU_OKFS", kClinic, &S::LPU_OKFS, kKeep},
    {"LPU_OKOPF", kClinic, &S::LPU_OKOPF, kKeep},
    {"LPU_OKPO", kClinic, &S::LPU_OKPO, kKeep},
    {"LPU_BOOKKEEPER_MAIN", kClinic, &S::LPU_BOOKKEEPER_MAIN, kKeep},
    {"TITLE_BOOKKEEPER_MAIN", kClinic, &S::TITLE_BOOKKEEPER_MAIN, kKeep},
    {"LPU_ADDR_DESCR", kClinic, &S::LPU_ADDR_DESCR, kKeep},
    {"LPU_TEL", kClinic, &S::LPU_TEL, kKeep},
    {"LPU_ADDR_DESCR_HSPLST", kClinic, &S::LPU_ADDR_DESCR_HSPLST, kKeep},
    {"LPU_BANK_DESCR", kClinic, &S::LPU_BANK_DESCR, kKeep},
    {"LPU_BANK_NAME", kClinic, &S::LPU_BANK_NAME, kKeep},
    {"LPU_BANK_BIC", kClinic, &S::LPU_BANK_BIC, kKeep},
    {"LPU_BANK_OP_ACC", kClinic, &S::LPU_BANK_OP_ACC, kKeep},
    {"LPU_BANK_CR_ACC", kClinic, &S::LPU_BANK_CR_ACC, kKeep},
    {"LPU_CNTRCT_DESCR", kClinic, &S::LPU_CNTRCT_DESCR, kKeep},
    {"LPU_NAME_HSPLST", kClinic, &S::LPU_NAME_HSPLST, kKeep},
    {"LPU_OKONH", kClinic, &S::LPU_OKONH, kKeep},
    {"LPU_OKVED", kClinic, &S::LPU_OKVED, kKeep},
    {"LPU_REPRES_HEADER", kClinic, &S::LPU_REPRES_HEADER, kKeep},
    {"LPU_REPRES_FOOTER", kClinic, &S::LPU_REPRES_FOOTER, kKeep},
};

// The keys of one kind of rows by their exact (case-sensitive) code.
const std::unordered_map<std::string_view, const Key*>& keysOf(Scope scope) {
  static const auto build = [](Scope wanted) {
    std::unordered_map<std::string_view, const Key*> map;
    // The map stores pointers into kKeys, which lives as long as the program. Should a code be
    // listed twice in one scope, emplace keeps the first entry.
    for (const Key& key : kKeys)
      if (key.scope == wanted) map.emplace(key.name, &key);
    return map;
  };
  // Both maps are built on the first call and reused afterwards.
  static const auto common = build(Scope::Common);
  static const auto clinic = build(Scope::Clinic);
  return scope == Scope::Common ? common : clinic;
}

// The 32-bit integer that a setting's text spells: optional blanks around an optional sign and
// decimal digits. Nothing for NULL, an empty text, other characters or a value out of range.
std::optional<std::int32_t> spelledInteger(const var::Variant& value) {
  if (value.isNull()) return std::nullopt;
  std::string text = text::trim(value.text());
  std::string_view digits = text;
  // std::from_chars takes a minus sign but no plus, so a plus is removed by hand.
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  // After a plus a digit must follow; otherwise "+-5" would pass as -5. This also refuses an empty
  // text and a lone "+".
  if (digits.empty() || (plus && (digits.front() < '0' || digits.front() > '9')))
    return std::nullopt;
  std::int32_t result = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
  // The test of `end` refuses trailing characters: "12a" parses as 12 but stops before the "a". A
  // number beyond 32 bits sets `error`.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return result;
}

// A default-constructed object serves as the one source of defaults, so the initial values are not
// repeated in kKeys.
const TGlbVarSettings& defaults() {
  static const TGlbVarSettings instance;
  return instance;
}

// Reaches only members that kKeys names; the clinic's id and names are not among them, and Init
// resets those itself.
void resetScope(TGlbVarSettings& settings, Scope scope) {
  for (const Key& key : kKeys) {
    if (key.scope != scope) continue;
    std::visit([&](auto member) { settings.*member = defaults().*member; }, key.member);
  }
}

// Owns the shared object. Its queries refer to the database object given to GetGlbVar, so
// FreeGlbVar has to run before that object is destroyed.
std::unique_ptr<TGlbVar> instance;

}  // namespace

// A plain pointer that owns nothing. GetGlbVar does not set it; FreeGlbVar clears it when it
// points to the shared object.
TGlbVar* GlbVar = nullptr;

// Nothing is read from the database here: the settings hold their defaults until Load and LoadLPU
// run.
TGlbVar::TGlbVar(TDtMdObj& dtMdObj) : qry_(std::make_unique<TDtMdQry>(dtMdObj)) {
  Init();
}

TGlbVar::~TGlbVar() = default;

// Asks the system tables whether GLBVAR has a column LPU_ID, so that Load can also work on a table
// without it. Firebird may pad system names with blanks, hence the trim before the comparison.
bool TGlbVar::HasLPUColumn() {
  TDtQuery& q = qry_->QryRd1();
  q.SetSQL(
      "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
      "WHERE (RDB$RELATION_NAME = 'GLBVAR') AND (RDB$SYSTEM_FLAG = 0)");
  bool found = false;
  for (q.Open(); !q.eof() && !found; q.next()) found = text::trim(q.value(0).text()) == "LPU_ID";
  q.close();
  return found;
}

void TGlbVar::LoadRows(Rows rows, const std::string& sql,
                       std::initializer_list<var::Variant> params) {
  TDtQuery& q = qry_->QryRd1();
  q.SetSQL(sql);
  // Column 0 is the code and column 1 the value; if a code repeats, the last row wins. An
  // exception from Apply leaves the query open, and the callers close it through closeQuietly.
  for (q.Open(params); !q.eof(); q.next()) Apply(rows, q.value(0).text(), q.value(1));
  q.close();
}

// Nothing is reset first, so a common key without a row keeps its present value. After a failure,
// the rows applied before it stay in effect although the result is false.
bool TGlbVar::Load() {
  try {
    // With the column, the common rows are those with LPU_ID -1; without it, every row of the
    // table counts as common.
    const char* condition = HasLPUColumn() ? "WHERE (LPU_ID = -1) " : "";
    LoadRows(Rows::Common,
             fmt::format("SELECT GLBV_CD, GLBV_VALUE FROM GLBVAR {}ORDER BY GLBV_CD", condition));
    return true;
  } catch (const std::exception& error) {
    closeQuietly();
    app::Application::instance().handleException(error);
    return false;
  }
}

// Sets the current clinic and its names. An id of -1 means no clinic and only clears the names. An
// unknown or disabled clinic also ends with LpuID -1, so callers can tell it from a failed query,
// which keeps the given id.
void TGlbVar::LoadLPUNames(std::int32_t lpuId) {
  LpuID = lpuId;
  LPU_CD.clear();
  LPU_NAME.clear();
  LPU_NAME_SH.clear();
  if (lpuId == -1) return;
  try {
    TDtQuery& q = qry_->QryRd1();
    q.SetSQL(
        "SELECT LPU_CD, LPU_NAME, LPU_NAME_SH FROM LPU "
        "WHERE (LPU_ID = ?) AND (LPU_ENABLED = 1)");
    q.Open({lpuId});
    if (q.eof()) {
      LpuID = -1;
    } else {
      LPU_CD = q.value(0).text();
      LPU_NAME = q.value(1).text();
      LPU_NAME_SH = q.value(2).text();
    }
    q.close();
  } catch (const std::exception& error) {
    // The id stays as given; the host hears why the clinic's names are missing.
    LPU_CD.clear();
    // The failure may have come after some names were read, so all three are emptied rather than
    // left half filled.
    LPU_NAME.clear();
    LPU_NAME_SH.clear();
    closeQuietly();
    app::Application::instance().handleException(error);
  }
}

// Clearing first keeps settings of the previous clinic from surviving where the new one has no
// row. LpuID and the names are left alone; LoadLPUNames sets them. Since rows come in code order,
// a bad PAYMENT_MODE ends the load after LPU_TEL was applied but before USE_UCH, which keeps its
// default.
bool TGlbVar::LoadLPU(std::int32_t lpuId) {
  Clear();
  try {
    LoadRows(Rows::Clinic,
             "SELECT GLBV_CD, GLBV_VALUE FROM GLBVAR WHERE (LPU_ID = ?) ORDER BY GLBV_CD", {lpuId});
    return true;
  } catch (const std::exception& error) {
    closeQuietly();
    app::Application::instance().handleException(error);
    return false;
  }
}

// Runs inside catch blocks, where a second exception would escape the caller before the first was
// reported.
void TGlbVar::closeQuietly() noexcept {
  try {
    qry_->QryRd1().close();
  } catch (...) {
    // The failure being reported says more than this one.
  }
}

void TGlbVar::Apply(Rows rows, std::string_view code, const var::Variant& value) {
  const auto& keys = keysOf(rows == Rows::Common ? Scope::Common : Scope::Clinic);
  auto found = keys.find(code);
  // Codes that the table lacks for this kind of rows are skipped without an error, so GLBVAR may
  // hold rows that this module does not use.
  if (found == keys.end()) return;
  const Key& key = *found->second;
  TGlbVarSettings& settings = *this;

  // Gives the number or applies the key's rule. With Keep the result is empty and the member stays
  // as it is; with Abort the exception ends the row loop and makes Load or LoadLPU return false. A
  // NULL value counts as bad text too.
  auto integer = [&]() -> std::optional<std::int32_t> {
    auto number = spelledInteger(value);
    if (!number && key.onBad == OnBad::Abort)
      throw std::runtime_error(
          fmt::format("GLBVAR {}: '{}' is not a valid integer value", key.name, value.text()));
    return number;
  };

  // Texts and variants take any value, so their onBad has no effect, and a variant member can hold
  // Null. Numbers are cut to the member's width: 300 becomes 44 in an 8-bit member, and 70000
  // becomes 4464 in a 16-bit one.
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(settings.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          settings.*member = value.text();
        } else if constexpr (std::is_same_v<T, var::Variant>) {
          settings.*member = value;
        } else if constexpr (std::is_same_v<T, bool>) {
          // Only 1 means true; 0, 2 and -1 all give false, while a text that is no integer leaves
          // the flag as it was under Keep.
          if (auto number = integer()) settings.*member = *number == 1;
        } else {
          // The narrow members keep the low bits, as the settings always did.
          if (auto number = integer())
            settings.*member = static_cast<T>(
                static_cast<std::make_unsigned_t<T>>(static_cast<std::uint32_t>(*number)));
        }
      },
      key.member);
}

// Brings the object back to its state after construction, without touching the database.
void TGlbVar::Init() {
  LpuID = -1;
  LPU_CD.clear();
  LPU_NAME.clear();
  LPU_NAME_SH.clear();
  resetScope(*this, Scope::Common);
  Clear();
}

// Restores the clinic settings only; the common ones, LpuID and the names stay.
void TGlbVar::Clear() {
  resetScope(*this, Scope::Clinic);
}

// The first call fixes the database object; later calls return the same settings and ignore their
// argument until FreeGlbVar has run.
TGlbVar& GetGlbVar(TDtMdObj& dtMdObj) {
  if (!instance) instance = std::make_unique<TGlbVar>(dtMdObj);
  return *instance;
}

void FreeGlbVar() {
  // Compared before the reset, while the address is still known, so that GlbVar does not dangle. A
  // GlbVar that points to some other object is left alone.
  if (GlbVar == instance.get()) GlbVar = nullptr;
  instance.reset();
}
