// The services of a treated case: a hospital course with its operations and implants, an
// outpatient case of several visits, or a single visit service with its child services.
#include <fmt/format.h>

#include <set>
#include <stdexcept>

#include "common/texts.h"
#include "output/record/rec_oms.h"
#include "platform/text/encoding.h"

namespace {

using var::Variant;

using var::Decimal;

// Money to kopecks, half away from zero.
Decimal rhu(const Decimal& value) {
  return value.rounded(2);
}

Variant tariff(const Decimal& value) {
  // Gives a Variant because a service may have no tariff: zero becomes 0.00 here, while Null stays
  // with the caller.
  return Variant{value.rounded(2)};
}

// A NUMERIC at its column's scale; 0 for Null.
Decimal num(const Variant& v, int scale) {
  return v.isNull() ? Decimal{0, scale} : v.asDecimal(scale);
}

// value >= 0.01, exactly.
bool someUnits(const Decimal& value) {
  // Decimal{1, 2} is 0.01. A quantity of 0.010 leaves 0 and passes, 0.009 leaves a negative
  // remainder and fails. Only the sign of the units counts, so the scale of the difference does
  // not matter.
  return (value - Decimal{1, 2}).units >= 0;
}

bool biopsyCode(const std::string& code) {
  return code == "1.1.3.031" || code == "1.1.3.097";
}

// A factor of 1.00: it changes nothing.
bool isUnit(const Decimal& factor) {
  // Rounds first, so a factor of 1.004 also counts as 1.
  return factor.rounded(2) == Decimal{1, 0};
}

// a / b to kopecks, half away from zero; both are amounts to two decimals.
Decimal perUnit(const Decimal& a, const Decimal& b) {
  // The extra factor 100 gives the quotient two decimals. For 0.25 / 2.00, n is 2500 and d is 200,
  // and (5000 + 200) / 400 gives 13, that is 0.13. The divisor must not round to zero, which the
  // caller ensures by testing the price with someUnits.
  const std::int64_t n = a.rounded(2).units * 100, d = b.rounded(2).units;
  // The sign is taken off and put back, because integer division cuts toward zero and adding half
  // would round negative amounts wrongly: -0.25 / 2.00 gives -0.13.
  const bool negative = (n < 0) != (d < 0);
  const std::int64_t an = n < 0 ? -n : n, ad = d < 0 ? -d : d;
  const std::int64_t q = (2 * an + ad) / (2 * ad);
  return Decimal{negative ? -q : q, 2};
}

}  // namespace

TRecOMS::Totals TRecOMS::ReadServices(const ds::DataSet& row) {
  // -1 stands for a missing id in all three; the branches below go by it.
  const std::int64_t course = row.value("PRSCS_CD").intOr(-1);
  const std::int64_t prsSl = row.value("PRSSL_ID").intOr(-1);
  const std::int64_t visUsl = row.value("VISUSL_ID").intOr(-1);
  if ((USL_OK == 1 || USL_OK == 2) && course != -1) return ReadCourseServices(row, course);
  // A visit billed in a hospital group has no course: its own service carries its sum, as a
  // polyclinic visit's does, rather than a case of no service and no sum in a billed account.
  if (USL_OK >= 1 && USL_OK <= 4) {
    // The case goes before the single visit: a row with both ids stands for the whole case, whose
    // services include that visit.
    if (prsSl != -1) return ReadCaseServices(row, prsSl);
    if (visUsl != -1) return ReadVisitServices(row, visUsl);
  }
  // Nothing to bill by: no service is added and the totals keep their defaults.
  return {};
}

void TRecOMS::LoadStaff(const KeyedRows& staff, std::int64_t id, TUsl& usl) {
  // Columns by position, specialty then doctor code. The code gets CODE_MO in front and zeros up
  // to eight characters, so CODE_MO must be set before services are read.
  for (auto q = staff.Of({Variant{id}}); !q.eof(); q.next())
    usl.Staff.push_back({static_cast<std::int32_t>(q.value(0).intOr(-1)),
                         FormatPrefixedCode(CODE_MO.text(), q.value(1).stringOr(""))});
}

void TRecOMS::LoadImplants(std::int64_t operId, TUsl& usl) {
  // OperID keeps the tie to the operation, since the list hangs on the service and not on the
  // operation itself.
  for (auto q = ctx_.Tables.implants.Of({Variant{operId}}); !q.eof(); q.next()) {
    TPrsCsOperImpl implant;
    implant.OperID = static_cast<std::int32_t>(operId);
    implant.ImplID = static_cast<std::int32_t>(q.value("IMPL_ID").intOr(-1));
    if (!q.value("PRSCSOPIMPL_DT").isNull()) implant.ImplDt = q.value("PRSCSOPIMPL_DT").asDate();
    implant.SerialNmb = q.value("PRSCSOPIMPL_NMB").stringOr("");
    implant.ImplCd = static_cast<std::int32_t>(q.value("IMPL_CD").intOr(-1));
    usl.Implants.push_back(std::move(implant));
  }
}

std::string TRecOMS::LoadOperCodes(std::int64_t visUslId) {
  std::string codes;
  // The own code leads. With own code A and children B and C the result is "A,B,C"; without an own
  // code it is "B,C", and without either it is empty.
  const Variant own = ctx_.Tables.ownOperCodes.Of({Variant{visUslId}}).firstOr(0);
  if (!own.isNull()) codes += own.text() + ",";
  for (auto q = ctx_.Tables.childOperCodes.Of({Variant{visUslId}}); !q.eof(); q.next())
    codes += q.value(0).text() + ",";
  if (!codes.empty()) codes.pop_back();
  return codes;
}

TUsl TRecOMS::CourseService(const ds::DataSet& row) {
  // The service that bears the course's money, used both for a course without operations and for
  // its main operation. The caller still has to add DET, LPU_1, the operation code and the
  // implants.
  TUsl usl;
  usl.IDSERV = row.value("REE_USL_UUID_CH").stringOr("");
  // The diagnosis and dates are the record's own, so they must be filled before ReadServices runs.
  usl.DS1 = DS1;
  usl.DATE_IN = DT_BEG;
  usl.DATE_OUT = DT_END;
  if (!row.value("PRFMD_ID").isNull())
    usl.PROFIL = static_cast<std::int32_t>(row.value("PRFMD_ID").asInt());
  usl.PRVS = static_cast<std::int32_t>(row.value("MDSPC_CD_V021").intOr(-1));
  usl.DoctCd = row.value("DOCT_CD").stringOr("");
  if (!row.value("USL_CD_EXT").isNull()) usl.CODE_USL = Variant{row.value("USL_CD_EXT").text()};
  LoadStaff(ctx_.Tables.courseStaff, row.value("PRSCS_CD").asInt(), usl);
  // Rounded once, after the surcharge is added. With a price of 1000.00, BZTSZ 500.00, KOEF_D 1.2
  // and IT_SL 0.5 the surcharge is 300.00 and the tariff 1300.00.
  const Decimal price = rhu(num(row.value("C_USL_PRICE"), 2) + BZTSZ * KOEF_D * IT_SL);
  usl.TARIF = tariff(price);
  usl.KOL_USL = Decimal{1, 0};
  if (!row.value("REE_NPL").isNull())
    usl.NPL = static_cast<std::int32_t>(row.value("REE_NPL").asInt());
  // A missing factor counts as 1.00, so the course is paid in full.
  const Decimal payFactor =
      row.value("REE_PAY_CF").isNull() ? Decimal{100, 2} : num(row.value("REE_PAY_CF"), 2);
  if (isUnit(payFactor)) {
    usl.SUMV = rhu(price);
  } else {
    // The tariff stays at the full price and the reduction shows in NPL_CF and the sum: 1300.00 at
    // 0.80 gives 1040.00.
    usl.NPL_CF = payFactor;
    usl.SUMV = rhu(price * payFactor);
  }
  return usl;
}

TRecOMS::Totals TRecOMS::ReadCourseServices(const ds::DataSet& row, std::int64_t course) {
  struct Operation {
    Variant code, begin, count, id, uuid;
  };
  std::vector<Operation> operations;
  for (auto q = ctx_.Tables.courseOpers.Of({Variant{course}}); !q.eof(); q.next())
    operations.push_back({q.value("OPER_CD"), q.value("PRSCSOP_DT_BEG"), q.value("PRSCSOP_CNT"),
                          q.value("PRSCSOP_ID"), q.value("PRSCSOP_UUID")});
  // A course counts as quantity 1 with the sum of its one paying service, however many operations
  // it has.
  Totals totals;
  const Variant profile = row.value("PRFMD_ID");
  auto finish = [&](TUsl& usl) {
    usl.DET = IsChildCase(profile);
    usl.LPU_1 = LPU_1;
  };
  // A course without operations still needs a service to carry its sum; it has no operation code
  // and no implants.
  if (operations.empty()) {
    TUsl usl = CourseService(row);
    finish(usl);
    totals = {Decimal{1, 0}, usl.SUMV};
    Services.push_back(std::move(usl));
    return totals;
  }
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const Operation& op = operations[i];
    TUsl usl;
    if (i == 0) {
      // The main operation carries the course: its dates, tariff and sum.
      usl = CourseService(row);
      usl.VID_VME = op.code;
      totals = {Decimal{1, 0}, usl.SUMV};
    } else {
      // Further operations get no tariff and keep the default sum of 0.00, or the course would be
      // paid once per operation. Their dates, count and staff are the operation's own, while
      // profile, specialty and doctor come from the registry row.
      usl.IDSERV = op.uuid.stringOr("");
      usl.CODE_USL = row.value("USL_CD_EXT");
      usl.VID_VME = op.code;
      if (!op.begin.isNull()) usl.DATE_IN = usl.DATE_OUT = op.begin.asDate();
      if (!profile.isNull()) usl.PROFIL = static_cast<std::int32_t>(profile.asInt());
      usl.PRVS = static_cast<std::int32_t>(row.value("MDSPC_CD_V021").intOr(-1));
      usl.DoctCd = row.value("DOCT_CD").stringOr("");
      usl.DS1 = DS1;
      usl.KOL_USL = num(op.count, 2);
      LoadStaff(ctx_.Tables.operStaff, op.id.asInt(), usl);
    }
    finish(usl);
    // Runs for the main operation too, so implants stay with the operation they belong to.
    LoadImplants(op.id.asInt(), usl);
    Services.push_back(std::move(usl));
  }
  return totals;
}

TUsl TRecOMS::VisitServiceRow(const ds::DataSet& q, const std::string& code) {
  // Fills what closing and open visits have in common. TARIF and SUMV are left to the caller,
  // because they depend on the visit's role in the case. The code is passed in so that the visits
  // of a case share one.
  TUsl usl;
  const std::int64_t visUslId = q.value("VISUSL_ID").asInt();
  usl.IDSERV = q.value("VISUSL_UUID").stringOr("");
  if (!q.value("VIS_DT").isNull()) usl.DATE_IN = usl.DATE_OUT = q.value("VIS_DT").asDate();
  if (!q.value("PRFMD_ID").isNull())
    usl.PROFIL = static_cast<std::int32_t>(q.value("PRFMD_ID").asInt());
  usl.PRVS = static_cast<std::int32_t>(q.value("MDSPC_CD_V021").intOr(-1));
  usl.DoctCd = q.value("DOCT_CD").stringOr("");
  usl.DS1 = FormatPolicySeries(q.value("DSUN_CD").stringOr(""));
  usl.CODE_USL = Variant{code};
  // A quantity of 1.50 done twice gives 3.00.
  usl.KOL_USL = rhu(num(q.value("VISUSL_QTY"), 2) * num(q.value("VISUSL_CNT"), 0));
  usl.DET = IsChildCase(q.value("PRFMD_ID"));
  usl.LPU_1 = q.value("PODR_ID_F033");
  LoadStaff(ctx_.Tables.visitStaff, visUslId, usl);
  usl.OPERCDSET = LoadOperCodes(visUslId);
  usl.VID_VME = q.value("OPER_CD");
  if (biopsyCode(code)) usl.BIOPSY = q.value("VISUSL_BIOPSY");
  if (someUnits(num(q.value("VISUSL_UET_QTTY"), 3))) {
    // Units of the child services are added only if the service has units itself. Two times 1.255
    // rounds to 2.51 before children of 0.75 are added, giving 3.26.
    const Decimal children = ctx_.Tables.ChildUnits(visUslId);
    usl.KOL_UET =
        rhu(num(q.value("VISUSL_UET_CNT"), 0) * num(q.value("VISUSL_UET_QTTY"), 3)) + children;
    usl.TOOTHNMB = q.value("VISUSL_TOOTH_NMB");
  } else {
    usl.KOL_UET = Decimal{0, 2};
  }
  return usl;
}

TRecOMS::Totals TRecOMS::ReadCaseServices(const ds::DataSet& row, std::int64_t prsSl) {
  // The rows are kept per calculation kind, since the registry price in them depends on it. A kind
  // that was not loaded is an error here; treated as empty, it would yield a case without
  // services.
  const auto kind =
      ctx_.Tables.caseServices.find(ctx_.AccountKind(row.value("REEACC_ID")).intOr(-1));
  if (kind == ctx_.Tables.caseServices.end())
    throw std::logic_error("The case services of the row's kind were not read");
  KeyedRows::Rows q = kind->second.Of({Variant{prsSl}});
  std::string code = row.value("USL_CD_EXT").stringOr("");
  const Decimal rowPrice = num(row.value("C_USL_PRICE"), 2);
  const Decimal rowUnitPrice = num(row.value("USLPR_PRICE"), 2);
  Totals totals;
  // The closing visit first: it carries the case's price.
  for (; !q.eof(); q.next()) {
    // If the registry row has no code, the first one found on the way to the closing visit is
    // used, and the open visits below then carry it as well.
    if (text::trim(code).empty()) code = q.value("USL_CD_EXT").stringOr("");
    if (q.value("PRSSL_CLOSED").intOr(0) != 1) continue;
    TUsl usl = VisitServiceRow(q, code);
    if (!someUnits(num(q.value("VISUSL_UET_QTTY"), 3))) {
      // With CalcForWork the visit's own registry price counts, otherwise the price of the case. A
      // Null price leaves the tariff Null and the sum 0.00.
      const Variant price = CalcForWork ? q.value("USLPR_PRICE") : row.value("C_USL_PRICE");
      usl.TARIF = price.isNull() ? Variant{} : tariff(price.asDecimal(2));
      usl.SUMV = rhu(num(price, 2) * usl.KOL_USL);
      if (!VBR.isNull() && VBR.asInt() == 1) {
        // The mobile team's visit: five per cent on the case's price.
        usl.NPL_CF = Decimal{105, 2};
        // Applied to the rounded sum: 500.00 becomes 525.00. The tariff is left at the plain
        // price.
        usl.SUMV = rhu(usl.SUMV * usl.NPL_CF);
      }
      usl.KOL_UET = Decimal{0, 2};
      // The case counts as one, whatever KOL_USL says, because its price covers the whole of it.
      totals.quantity = Decimal{1, 0};
    } else if (CalcForWork) {
      // Priced by work units: 100.00 times 3.26 units gives 326.00 as tariff and as sum.
      usl.TARIF = tariff(rhu(rowPrice * usl.KOL_UET));
      usl.SUMV = rhu(rowPrice * usl.KOL_UET);
      totals.quantity = usl.KOL_USL;
    } else {
      // Priced by services: 100.00 times 2 services with UET_CF 1.5 gives 300.00, while the tariff
      // shows the plain 100.00.
      usl.TARIF = tariff(rowPrice);
      usl.SUMV = rhu(rowPrice * usl.KOL_USL * UET_CF);
      totals.quantity = usl.KOL_USL;
    }
    totals.sum = usl.SUMV;
    Services.push_back(std::move(usl));
    // One closing visit is enough; a second would bring the case's price in twice.
    break;
  }
  // Then the open visits, each service once.
  std::set<std::int64_t> seen;
  // Back to the first row, since the closing visit may have stood anywhere. The set drops rows
  // that repeat a service, which would otherwise add to the sum again.
  for (q.first(); !q.eof(); q.next()) {
    if (q.value("PRSSL_CLOSED").intOr(0) != 0) continue;
    if (!seen.insert(q.value("VISUSL_ID").asInt()).second) continue;
    TUsl usl = VisitServiceRow(q, code);
    if (!someUnits(num(q.value("VISUSL_UET_QTTY"), 3))) {
      if (CalcForWork) {
        usl.TARIF = tariff(rowUnitPrice);
        usl.SUMV = rhu(rowUnitPrice * usl.KOL_USL);
      } else {
        // The closing visit has already carried the price of the case, so an open visit is listed
        // without tariff and with a zero sum.
        usl.TARIF = Variant{};
        usl.SUMV = Decimal{0, 2};
      }
      usl.KOL_UET = Decimal{0, 2};
    } else if (CalcForWork) {
      usl.TARIF = tariff(rhu(rowUnitPrice * usl.KOL_UET));
      usl.SUMV = rhu(rowUnitPrice * usl.KOL_UET);
      totals.quantity = totals.quantity + usl.KOL_USL;
    } else {
      usl.TARIF = tariff(rowPrice);
      usl.SUMV = rhu(rowPrice * usl.KOL_USL * UET_CF);
    }
    totals.sum = totals.sum + usl.SUMV;
    Services.push_back(std::move(usl));
  }
  return totals;
}

TRecOMS::Totals TRecOMS::ReadVisitServices(const ds::DataSet& row, std::int64_t visUsl) {
  Totals totals;
  // Main and price live outside the block because the child services below copy from them.
  TUsl main;
  Decimal price{0, 2};
  {
    const KeyedRows::Rows q = ctx_.Tables.visitServices.Of({Variant{visUsl}});
    // No such service, or it belongs to a case: nothing is added and the children are not looked
    // at.
    if (q.eof()) return totals;
    if (!q.value("VIS_DT").isNull()) main.DATE_IN = main.DATE_OUT = q.value("VIS_DT").asDate();
    main.IDSERV = q.value("VISUSL_UUID").stringOr("");
    if (!q.value("PRFMD_ID").isNull())
      main.PROFIL = static_cast<std::int32_t>(q.value("PRFMD_ID").asInt());
    main.PRVS = static_cast<std::int32_t>(q.value("MDSPC_CD_V021").intOr(-1));
    main.DoctCd = q.value("DOCT_CD").stringOr("");
    main.DS1 = FormatPolicySeries(q.value("DSUN_CD").stringOr(""));
    main.DET = IsChildCase(q.value("PRFMD_ID"));
    main.LPU_1 = q.value("PODR_ID_F033");
    LoadStaff(ctx_.Tables.visitStaff, visUsl, main);
    main.VID_VME = q.value("OPER_CD");
    const Decimal uetQty = num(q.value("VISUSL_UET_QTTY"), 3);
    if (someUnits(uetQty)) {
      main.KOL_UET = rhu(num(q.value("VISUSL_UET_CNT"), 0) * uetQty);
      main.TOOTHNMB = q.value("VISUSL_TOOTH_NMB");
    }
    // Without a service code the service is still listed, but unpriced and with empty totals. Its
    // CODE_USL stays Null, which keeps the children unpriced too.
    if (!q.value("USL_CD").isNull()) {
      main.CODE_USL = row.value("USL_CD_EXT");
      main.KOL_USL = rhu(num(q.value("VISUSL_QTY"), 2) * num(q.value("VISUSL_CNT"), 0));
      // The registry dataset merges the rows of one patient, service, doctor and day into one,
      // its quantity the sum of theirs: the service stands for all of them, or the file would
      // leave the merged visits out of its sums while the account's total holds them.
      const bool merged = row.value("USL_CNT").intOr(1) > 1;
      if (merged) main.KOL_USL = rhu(num(row.value("USL_QTY"), 2));
      price = num(row.value("C_USL_PRICE"), 2);
      if (biopsyCode(main.CODE_USL.stringOr(""))) main.BIOPSY = q.value("VISUSL_BIOPSY");
      if (!CalcForWork || !someUnits(uetQty)) {
        main.TARIF = tariff(price);
        if (TELEMED) {
          // For TELEMED the row's pay factor takes the place of UET_CF and is written out in
          // NPL_CF: 200.00 times 3 at 0.50 gives 300.00.
          main.NPL_CF =
              row.value("REE_PAY_CF").isNull() ? Decimal{100, 2} : num(row.value("REE_PAY_CF"), 2);
          main.SUMV = rhu(price * main.KOL_USL * main.NPL_CF);
        } else {
          main.SUMV = rhu(price * main.KOL_USL * UET_CF);
        }
      } else {
        // Work units of merged rows are not summed by the merge, their sums are: the sum of all
        // of them (each rounded on its own), and the units it stands for.
        if (merged && someUnits(price)) main.KOL_UET = perUnit(num(row.value("USL_SM"), 2), price);
        main.TARIF = tariff(rhu(price * main.KOL_UET));
        // The merged sum is taken as it stands, not recomputed. A USL_SM of 100.00 at a price of
        // 3.00 gives 33.33 units, and their product would be 99.99, a kopeck short of the account.
        main.SUMV = merged ? rhu(num(row.value("USL_SM"), 2)) : rhu(price * main.KOL_UET);
      }
      totals = {main.KOL_USL, main.SUMV};
    }
  }
  // Copied, not moved: the loop below still reads main. Adding it first also puts the parent ahead
  // of its children.
  Services.push_back(main);

  for (auto children = ctx_.Tables.visitChildren.Of({Variant{visUsl}}); !children.eof();
       children.next()) {
    TUsl usl;
    usl.IDSERV = children.value("VISUSL_UUID").stringOr("");
    usl.DATE_IN = main.DATE_IN;
    usl.DATE_OUT = main.DATE_OUT;
    usl.PROFIL = main.PROFIL;
    usl.PRVS = main.PRVS;
    usl.DoctCd = main.DoctCd;
    usl.DS1 = main.DS1;
    usl.DET = main.DET;
    usl.LPU_1 = main.LPU_1;
    usl.VID_VME = children.value("OPER_CD");
    // Asked for by the parent's id, so a child lists the parent's staff.
    LoadStaff(ctx_.Tables.visitStaff, visUsl, usl);
    const Decimal uetQty = num(children.value("VISUSL_UET_QTTY"), 3);
    usl.KOL_UET =
        !someUnits(uetQty) ? Decimal{0, 2} : rhu(num(children.value("VISUSL_UET_CNT"), 0) * uetQty);
    usl.TOOTHNMB = children.value("VISUSL_TOOTH_NMB");
    if (!main.CODE_USL.isNull()) {
      usl.CODE_USL = main.CODE_USL;
      usl.KOL_USL = main.KOL_USL;
      // Only work units earn a child its own money, at the parent's price. In the other cases its
      // sum stays 0.00 and the addition below changes nothing.
      if (CalcForWork && someUnits(uetQty)) {
        usl.TARIF = tariff(rhu(price * usl.KOL_UET));
        usl.SUMV = rhu(price * usl.KOL_UET);
        // A child with units counts with the parent's quantity: a parent of 1 with two such
        // children gives 3.
        totals.quantity = totals.quantity + usl.KOL_USL;
      }
    }
    totals.sum = totals.sum + usl.SUMV;
    Services.push_back(std::move(usl));
  }
  return totals;
}
