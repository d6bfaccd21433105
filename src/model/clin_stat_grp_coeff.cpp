/*
 * Reads one coefficient row for a group, a service and a date in at most two attempts. LoadCoeff
 * zeroes the numbers, runs the service statement and, only when that yields no row, the
 * whole-group statement, then copies the row into the fields by column position. A failure on the
 * way zeroes the numbers again and comes back as false with the reason in LoadError. A success
 * leaves LoadError as it was, so callers must judge by the return value.
 */
#include "model/clin_stat_grp_coeff.h"

#include <exception>
#include <stdexcept>

#include "data/dtmdobj.h"
#include "data/query.h"

namespace {

// The coefficient rows of the group whose period holds the date, latest begin first: those of
// one service, and those without a service that hold for the whole group.
const char* const kSelect =
    "SELECT CSG_ID, CSGCF_VER_KSG, CSGCF_KSG_PG, CSGCF_KOEF_Z, CSGCF_BZTSZ, CSGCF_KOEF_UP, "
    "CSGCF_KOEF_D, CSGCF_KOEF_U, CSGCF_SL_K FROM CLINSTATGRPCOEFF WHERE (CSG_ID = ?) AND "
    "((CAST(? AS DATE) BETWEEN CSGCF_DT_BEG AND CSGCF_DT_END) OR "
    "((CAST(? AS DATE) >= CSGCF_DT_BEG) AND (CSGCF_DT_END IS NULL))) AND ";
// Parameters bind by position: the group, the date twice, then the service, which only this text
// has.
const std::string kByService = std::string{kSelect} + "(USL_ID = ?) ORDER BY CSGCF_DT_BEG DESC";
const std::string kWholeGroup =
    std::string{kSelect} + "(USL_ID IS NULL) ORDER BY CSGCF_DT_BEG DESC";

std::int16_t Short(const var::Variant& v) {
  return static_cast<std::int16_t>(v.intOr(0));
}

}  // namespace

TClinStatGrpCoeff::TClinStatGrpCoeff(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TClinStatGrpCoeff::Init();
}

std::unique_ptr<TObjModel> TClinStatGrpCoeff::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TClinStatGrpCoeff>(dtMdObj);
}

void TClinStatGrpCoeff::Init() {
  TObjModel::Init();
  ClearNumbers();
  LoadError.clear();
}

// Each zero has the scale LoadCoeff reads its column with, 2 for Bztsz and 5 for the rest, so an
// unloaded number and a loaded one agree in scale.
void TClinStatGrpCoeff::ClearNumbers() {
  VerKsg = 0;
  KsgPg = 0;
  KoefZ = var::Decimal{0, 5};
  Bztsz = var::Decimal{0, 2};
  KoefUp = var::Decimal{0, 5};
  KoefD = var::Decimal{0, 5};
  KoefU = var::Decimal{0, 5};
  SlK = 0;
}

bool TClinStatGrpCoeff::LoadCoeff(std::int32_t uslId, var::Date date) {
  ClearNumbers();
  try {
    if (!DtMdQry()) throw std::runtime_error(NoDtMdObjText());
    // One query per text, so that neither is prepared again when the other runs.
    TDtQuery& byService = DtMdQry()->QryRd1();
    TDtQuery& wholeGroup = DtMdQry()->QryRd2();
    // The base's FQuery points to this same QryRd1, so an inherited operation may have put another
    // text there since the last load.
    if (byService.SQL() != kByService) byService.SetSQL(kByService);
    if (wholeGroup.SQL() != kWholeGroup) wholeGroup.SetSQL(kWholeGroup);

    const var::Variant group{ParentID()};
    TDtQuery* found = &byService;
    byService.Open({group, date, date, var::Variant{uslId}});
    if (byService.eof() || byService.value(0).isNull()) {
      // The empty cursor is closed before the second opens; found then names the one still open,
      // which the close at the end releases.
      byService.close();
      wholeGroup.Open({group, date, date});
      found = &wholeGroup;
    }
    if (!found->eof() && !found->value(0).isNull()) {
      VerKsg = Short(found->value(1));
      KsgPg = Short(found->value(2));
      auto exact = [&](int column, int scale) {
        const var::Variant v = found->value(column);
        return v.isNull() ? var::Decimal{0, scale} : v.asDecimal(scale);
      };
      KoefZ = exact(3, 5);
      Bztsz = exact(4, 2);
      KoefUp = exact(5, 5);
      KoefD = exact(6, 5);
      KoefU = exact(7, 5);
      SlK = Short(found->value(8));
    }
    found->close();
    return true;
  } catch (const std::exception& e) {
    ClearNumbers();
    LoadError = e.what();
    return false;
  }
}
