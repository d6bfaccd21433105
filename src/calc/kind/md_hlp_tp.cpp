/*
 * Works out the help type of a service: configured variants are tried first, and fixed rules by
 * service group, specialty and service code answer when no variant does. TMdHlpTpFinder reads
 * specialties, variants and services whole, each at its first use, and then answers from memory,
 * so later changes to those tables are not seen. Find ties them together: mdPrsSetID gives the
 * specialty, the pair of PODR_ID and group gives the variants, and the service table is consulted
 * just for the fallback.
 */
#include "calc/kind/md_hlp_tp.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "common/errors/application.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

// The mode is in use: -1 ignores the list, 1 admits its members, 0 admits the rest, and another
// value admits nothing. An empty list therefore passes every value under 0 and none under 1.
bool ListTest(std::int32_t use, const std::vector<std::int32_t>& list, std::int32_t value) {
  const bool inList = std::find(list.begin(), list.end(), value) != list.end();
  switch (use) {
    case -1:
      return true;
    case 1:
      return inList;
    case 0:
      return !inList;
    default:
      return false;
  }
}

template <std::size_t N>
bool OneOf(std::string_view value, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

template <std::size_t N>
bool OneOf(std::int32_t value, const std::array<std::int32_t, N>& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Specialty codes of classifier V021 that the rule treats alike.
constexpr std::array<std::int32_t, 4> kDaySpecialties{39, 49, 76, 95};
// In group 2 these give no type when linkPerson is set; in group 3 they give 11 regardless of it.
constexpr std::array<std::int32_t, 6> kLinkSpecialties{206, 207, 208, 209, 215, 233};

// A small integer column read as the host reads it: NULL counts as 0.
std::int32_t IntOrZero(const var::Variant& v) {
  return static_cast<std::int32_t>(v.intOr(0));
}

}  // namespace

bool TMdHlpTpVar::Admits(std::int32_t mdSpcID, std::int32_t uslID) const {
  return ListTest(MdSpcUse, MdSpcs, mdSpcID) && ListTest(UslUse, Usls, uslID);
}

// The first variant that admits the pair wins, so the order of Items matters. If that variant's
// own type is Null the search still ends there, and Find goes on to the fixed rules.
var::Variant TMdHlpTpVars::GetMdHlpTp(std::int32_t mdSpcID, std::int32_t uslID) const {
  for (const auto& v : Items)
    if (v.Admits(mdSpcID, uslID)) return v.MdHlpTpID;
  return {};
}

var::Variant GetHelpKind(std::int32_t uslGrpCd, std::int32_t specCdV021,
                         const std::string& uslCdExt, bool highTech, bool linkPerson,
                         bool daystacSpec) {
  const std::int64_t byTechnology = highTech ? 32 : 31;
  switch (uslGrpCd) {
    case 1:  // hospital
      if (OneOf(uslCdExt, std::array<std::string_view, 3>{"1.2.1.012", "1.2.1.032", "1.2.1.033"}))
        return std::int64_t{4};
      return byTechnology;
    case 2:  // day hospital
      // This setting comes before the specialty tests and switches them off for the group: the
      // result is then 32 or 31 by highTech alone.
      if (daystacSpec) return byTechnology;
      if (OneOf(specCdV021, kDaySpecialties)) return std::int64_t{12};
      if (linkPerson && OneOf(specCdV021, kLinkSpecialties)) return {};
      return std::int64_t{13};
    case 3:  // outpatient
      if (OneOf(uslCdExt, std::array<std::string_view, 2>{"1.2.3.079", "1.2.3.080"}))
        return std::int64_t{4};
      if (OneOf(specCdV021, kDaySpecialties)) return std::int64_t{12};
      if (OneOf(specCdV021, kLinkSpecialties)) return std::int64_t{11};
      return std::int64_t{13};
    case 4:  // emergency care
      if (uslCdExt == "9.4.1") return std::int64_t{2};
      if (OneOf(uslCdExt, std::array<std::string_view, 5>{"1.1.4.001", "1.1.4.005", "1.2.4.005",
                                                          "1.2.4.008", "1.2.4.011"}))
        return std::int64_t{21};
      if (uslCdExt == "1.2.4.009") return std::int64_t{22};
      return {};
    default:
      return {};
  }
}

TMdHlpTpFinder::TMdHlpTpFinder(db::Transaction& tx, bool linkPerson, bool daystacSpec)
    : tx_(tx), linkPerson_(linkPerson), daystacSpec_(daystacSpec) {}

TMdHlpTpFinder::~TMdHlpTpFinder() = default;

void TMdHlpTpFinder::LoadSpecialties() {
  specialties_.emplace();
  db::Statement read{
      tx_,
      "SELECT MdPrsSetItm.MDPRSSET_ID, MdSpc.MDSPC_ID, MdSpc.MDSPC_CD_V021 "
      "FROM MEDPERSSETITM MdPrsSetItm "
      "LEFT JOIN DOCTSPEC DoctSpc ON DoctSpc.DOCTSPC_ID = MdPrsSetItm.DOCTSPC_ID "
      "LEFT JOIN MEDSPEC MdSpc ON MdSpc.MDSPC_ID = DoctSpc.MDSPC_ID "
      "WHERE (MdPrsSetItm.DOCTSPC_MAIN = 1) AND (MdPrsSetItm.MDPRSSET_ID IS NOT NULL)"};
  read.execute(tx_);
  // The first main specialty of a set counts.
  while (read.fetch())
    specialties_->try_emplace(static_cast<std::int32_t>(read.getInt(0)),
                              Specialty{IntOrZero(read.value(1)), IntOrZero(read.value(2))});
}

// Returns a reference into the cached map or to a static empty entry, so a set without a main
// specialty needs no special case in the caller.
const TMdHlpTpFinder::Specialty& TMdHlpTpFinder::MainSpecialty(std::int32_t mdPrsSetID) {
  static const Specialty none;
  if (!specialties_) LoadSpecialties();
  auto found = specialties_->find(mdPrsSetID);
  return found == specialties_->end() ? none : found->second;
}

void TMdHlpTpFinder::LoadVariants() {
  // Filled before the read so that after a failure the member holds an empty map: the error is
  // reported once, and Variants does not repeat the query for the following rows.
  variantSets_.emplace();
  try {
    // The variants in key order, each with its specialties and services (one row per list item,
    // a variant with empty lists once).
    db::Statement read{
        tx_,
        "SELECT V.PODR_ID, V.USLGRP_ID, V.MDHLPTPV_ID, V.MDHLPTP_ID, V.MDSPC_USE, V.USL_USE, "
        "L.KIND, L.ITEM_ID FROM MEDHLPTPVAR V LEFT JOIN (SELECT MDHLPTPV_ID, 1 AS KIND, MDSPC_ID "
        "AS ITEM_ID FROM MEDHLPTPMDSPC UNION ALL SELECT MDHLPTPV_ID, 2, USL_ID FROM MEDHLPTPUSL) L "
        "ON L.MDHLPTPV_ID = V.MDHLPTPV_ID WHERE V.PODR_ID IS NOT NULL AND V.USLGRP_ID IS NOT NULL "
        "ORDER BY V.PODR_ID, V.USLGRP_ID, V.MDHLPTPV_ID"};
    read.execute(tx_);
    while (read.fetch()) {
      TMdHlpTpVars& vars = (*variantSets_)[std::make_pair(
          static_cast<std::int32_t>(read.getInt(0)), static_cast<std::int32_t>(read.getInt(1)))];
      const std::int32_t id = IntOrZero(read.value(2));
      // The ORDER BY keeps a variant's rows together, so comparing with the last item is enough.
      // Variant 5 with two specialties and one service comes as three rows: the first adds the
      // item, and together they put two entries in MdSpcs and one in Usls.
      if (vars.Items.empty() || vars.Items.back().MdHlpTpVID != id) {
        TMdHlpTpVar v;
        v.MdHlpTpVID = id;
        v.MdHlpTpID = read.value(3);
        v.MdSpcUse = IntOrZero(read.value(4));
        v.UslUse = IntOrZero(read.value(5));
        vars.Items.push_back(std::move(v));
      }
      // KIND is Null when the left join found no list items. The variant itself is kept, since
      // with a use of -1 or 0 its empty lists still admit values.
      if (read.value(6).isNull()) continue;
      (read.getInt(6) == 1 ? vars.Items.back().MdSpcs : vars.Items.back().Usls)
          .push_back(IntOrZero(read.value(7)));
    }
  } catch (const std::exception& e) {
    // The variants are taken as none for the whole kind.
    variantSets_->clear();
    app::Application::instance().handleException(e);
  }
}

const TMdHlpTpVars& TMdHlpTpFinder::Variants(std::int32_t podrID, std::int32_t uslGrpCd) {
  static const TMdHlpTpVars none;
  if (!variantSets_) LoadVariants();
  auto found = variantSets_->find(std::make_pair(podrID, uslGrpCd));
  return found == variantSets_->end() ? none : found->second;
}

void TMdHlpTpFinder::LoadServices() {
  services_.emplace();
  db::Statement read{tx_, "SELECT USL_CD, USL_CD_EXT, HTV_ID FROM USL"};
  read.execute(tx_);
  while (read.fetch())
    services_->try_emplace(static_cast<std::int32_t>(read.getInt(0)),
                           Service{read.value(1).stringOr(""), !read.value(2).isNull()});
}

const TMdHlpTpFinder::Service& TMdHlpTpFinder::ServiceOf(std::int32_t uslID) {
  static const Service none;
  if (!services_) LoadServices();
  auto found = services_->find(uslID);
  return found == services_->end() ? none : found->second;
}

// A Null from the variants may mean that the pair has none, that none admits the specialty and
// service, or that the chosen one has no type; all three lead to the fixed rules. The services are
// loaded at that point, so a run whose variants answer each call never reads them.
var::Variant TMdHlpTpFinder::Find(std::int32_t podrID, std::int32_t uslGrpCd, std::int32_t uslID,
                                  std::int32_t mdPrsSetID) {
  const Specialty& spec = MainSpecialty(mdPrsSetID);
  var::Variant type = Variants(podrID, uslGrpCd).GetMdHlpTp(spec.mdSpcID, uslID);
  if (!type.isNull()) return type;
  const Service& service = ServiceOf(uslID);
  return GetHelpKind(uslGrpCd, spec.codeV021, service.codeExt, service.highTech, linkPerson_,
                     daystacSpec_);
}
