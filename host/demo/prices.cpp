// The demo clinic's prices. Every service of USL gets a price, so that every billable visit of
// the demo month is priced and the month calculates with sums; the same seed gives the same
// prices. Amounts are whole kopecks, written exactly.
#include "demo/prices.h"

#include <string>
#include <vector>

#include "demo/clinic.h"
#include "demo/demo.h"

namespace demo::prices {
namespace {

struct Service {
  std::int32_t id;
  std::int64_t group;  // USLGRP_CD, 0 when none
};

var::Decimal Kopecks(std::int64_t kopecks) {
  return var::Decimal{kopecks, 2};
}

// A price in kopecks for a service of a group: emergency help costs most, then the day
// hospital, then the outpatient services.
std::int64_t BasePrice(Rng& rng, std::int64_t group) {
  switch (group) {
    case 4:
      return rng.range(1500, 3000) * 100 + rng.range(0, 99);
    case 2:
      return rng.range(800, 2000) * 100 + rng.range(0, 99);
    default:
      return rng.range(250, 1500) * 100 + rng.range(0, 99);
  }
}

// Percent of a price in kopecks, to the kopeck, half up.
std::int64_t Percent(std::int64_t kopecks, int percent) {
  return (kopecks * percent + 50) / 100;
}

std::vector<Service> Services(Context& c) {
  std::vector<Service> services;
  db::Statement& usl = c.statement("SELECT USL_CD, USLGRP_CD FROM USL ORDER BY USL_CD");
  usl.execute(c.tx());
  while (usl.fetch())
    services.push_back({static_cast<std::int32_t>(usl.value(0).asInt()), usl.value(1).intOr(0)});
  usl.close();
  return services;
}

std::vector<std::int32_t> Annexes(Context& c) {
  std::vector<std::int32_t> annexes;
  db::Statement& annx =
      c.statement("SELECT CNTRCTANNX_ID FROM CONTRACTANNX ORDER BY CNTRCTANNX_ID");
  annx.execute(c.tx());
  while (annx.fetch()) annexes.push_back(static_cast<std::int32_t>(annx.value(0).asInt()));
  annx.close();
  return annexes;
}

void FillPriceList(Context& c, const std::vector<Service>& services) {
  const std::string insert =
      "INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, CLCR_CD, "
      "USLPR_PRICE, PRSCS_PRICE) VALUES (?, ?, ?, ?, ?, ?, 1, ?, 0)";
  const var::Date yearStart = var::Date::fromYmd(kPriceYear, 1, 1);
  const var::Date rise = var::Date::fromYmd(kPriceYear, 3, 1);
  std::int32_t id = 0;
  for (const Service& s : services) {
    const std::int64_t oms = BasePrice(c.rng(), s.group);
    // Inter-territorial patients are billed at the same tariff; the budget pays 60 %.
    for (const auto& [tpp, price] :
         {std::pair{clinic::kTppOms, oms}, std::pair{clinic::kTppBudget, Percent(oms, 60)}}) {
      for (const var::Variant& rgnTp : {var::Variant{1}, var::Variant{2}, var::Variant{}}) {
        c.exec(insert, {++id, s.id, tpp, rgnTp, yearStart, clinic::kOwnLpuId, Kopecks(price)});
        // Half of the services rise by 5 % from the first of March on.
        if (s.id % 2 == 0)
          c.exec(insert,
                 {++id, s.id, tpp, rgnTp, rise, clinic::kOwnLpuId, Kopecks(Percent(price, 105))});
      }
    }
    // Another clinic's price, which the own clinic's calculation never takes.
    c.exec(insert, {++id, s.id, clinic::kTppOms, 1, yearStart, clinic::kFirstOtherLpuId,
                    Kopecks(Percent(oms, 200))});
  }
}

void FillContracts(Context& c, const std::vector<Service>& services) {
  // The insurer's contract pays its items as they stand, the employer's with a surcharge.
  c.exec("INSERT INTO PAYKIND (PKND_ID, PKND_CF) VALUES (1, 1.0)");
  c.exec("INSERT INTO PAYKIND (PKND_ID, PKND_CF) VALUES (2, 1.15)");
  c.exec("UPDATE CONTRACT SET PKND_ID = IIF(CNTRCTTP_ID = 2, 1, 2)");
  for (const std::int32_t annex : Annexes(c))
    for (const Service& s : services)
      c.exec("INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) VALUES (?, ?, ?)",
             {annex, s.id, Kopecks(BasePrice(c.rng(), s.group) * 2)});
}

// Groups of the day hospital and the hospital with coefficients by period: one for a service of
// the day hospital, the others for the whole group, one of them changed at the new year.
void FillClinStatGroups(Context& c, const std::vector<Service>& services) {
  const std::string group = "INSERT INTO CLINSTATGRP (CSG_ID, CSG_NMB, USLGRP_ID) VALUES (?, ?, ?)";
  c.exec(group, {1, "ds02.001", 2});
  c.exec(group, {2, "ds05.005", 2});
  c.exec(group, {3, "st01.001", 1});
  const std::string coeff =
      "INSERT INTO CLINSTATGRPCOEFF (CSG_ID, USL_ID, CSGCF_DT_BEG, CSGCF_DT_END, CSGCF_VER_KSG, "
      "CSGCF_KSG_PG, CSGCF_KOEF_Z, CSGCF_BZTSZ, CSGCF_KOEF_UP, CSGCF_KOEF_D, CSGCF_KOEF_U, "
      "CSGCF_SL_K) VALUES (?, ?, ?, ?, ?, 0, ?, ?, 1, ?, 1, 0)";
  const var::Date lastYear = var::Date::fromYmd(kPriceYear - 1, 1, 1);
  const var::Date lastYearEnd = var::Date::fromYmd(kPriceYear - 1, 12, 31);
  const var::Date thisYear = var::Date::fromYmd(kPriceYear, 1, 1);
  var::Variant dayService;
  for (const Service& s : services)
    if (s.group == 2) dayService = s.id;
  c.exec(coeff, {1,
                 dayService,
                 thisYear,
                 {},
                 2024,
                 var::Decimal{94, 2},
                 Kopecks(2515000),
                 var::Decimal{100000, 5}});
  c.exec(coeff, {2,
                 {},
                 lastYear,
                 lastYearEnd,
                 2023,
                 var::Decimal{298, 2},
                 Kopecks(2410000),
                 var::Decimal{100000, 5}});
  c.exec(
      coeff,
      {2, {}, thisYear, {}, 2024, var::Decimal{298, 2}, Kopecks(2515000), var::Decimal{110500, 5}});
  c.exec(
      coeff,
      {3, {}, thisYear, {}, 2024, var::Decimal{50, 2}, Kopecks(3902100), var::Decimal{100000, 5}});
}

}  // namespace

void fill(Context& c) {
  const std::vector<Service> services = Services(c);
  FillPriceList(c, services);
  FillContracts(c, services);
  FillClinStatGroups(c, services);
}

}  // namespace demo::prices
