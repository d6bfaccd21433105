// The coefficients of one clinical-statistical group (CSG) valid at a date, for one service or,
// when the group has none for it, for the whole group. The group is the entity's ParentID.
//
//   TClinStatGrpCoeff coeff{&dtMdObj};
//   coeff.SetParentID(csgId);
//   if (!coeff.LoadCoeff(uslId, endDate)) throw std::runtime_error(coeff.LoadError);
//   var::Decimal part = coeff.Bztsz * coeff.KoefD;   // exact, as the NUMERIC columns hold them
//
// LoadCoeff takes the coefficient row of the service whose period holds the date (the latest
// begin date wins); without one, the group's row without a service. Without either every number
// stays 0 and the load still succeeds. The entity is only loaded, never saved; it reads on the
// read transaction of its database object, each of its two statements prepared once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/obj_model.h"
#include "platform/variant/variant.h"

class TClinStatGrpCoeff : public TObjModel {
 public:
  explicit TClinStatGrpCoeff(TDtMdObj* dtMdObj);

  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  // The inherited Init, then every number 0 and LoadError empty.
  void Init() override;

  // Loads the coefficients for the service at the date into the fields below; false with the
  // reason in LoadError when a statement fails (the numbers are then 0).
  bool LoadCoeff(std::int32_t uslId, var::Date date);

  std::int16_t VerKsg = 0;    // CSGCF_VER_KSG
  std::int16_t KsgPg = 0;     // CSGCF_KSG_PG
  var::Decimal KoefZ{0, 5};   // CSGCF_KOEF_Z
  var::Decimal Bztsz{0, 2};   // CSGCF_BZTSZ, the base rate
  var::Decimal KoefUp{0, 5};  // CSGCF_KOEF_UP
  var::Decimal KoefD{0, 5};   // CSGCF_KOEF_D
  var::Decimal KoefU{0, 5};   // CSGCF_KOEF_U
  std::int16_t SlK = 0;       // CSGCF_SL_K
  std::string LoadError;      // the text of the last failed LoadCoeff

 private:
  void ClearNumbers();
};
