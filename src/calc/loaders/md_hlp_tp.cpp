/*
 * Finds the help type of a service, first among the variants set up for the department and service
 * group, then by a fixed rule over group, specialty and service code. Find runs the steps in that
 * order and reads the service's own data only when no variant gives a type. Specialties, variant
 * sets and services are each cached under their key, so a table changed after the first read is
 * not noticed by the same finder. A failure while reading variants is reported and counts as
 * having none; other database errors reach the caller.
 */
#include "calc/loaders/md_hlp_tp.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "common/errors/application.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

// -1 admits any value, 1 only those listed and 0 only those not listed; other modes admit nothing.
// An empty list therefore admits nothing under 1 and everything under 0.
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
// For outpatient care these give type 11; in a day hospital they give no type at all when
// linkPerson is set.
constexpr std::array<std::int32_t, 6> kLinkSpecialties{206, 207, 208, 209, 215, 233};

// A small integer column read as the host reads it: NULL counts as 0.
std::int32_t IntOrZero(const var::Variant& v) {
  // For the use columns of a variant this matters: NULL becomes 0, which ListTest takes as "all
  // but those listed".
  return static_cast<std::int32_t>(v.intOr(0));
}

}  // namespace

// Both tests must pass. With MdSpcUse 1 and list {5}, and UslUse 0 with an empty list, specialty 5
// is admitted for any service.
bool TMdHlpTpVar::Admits(std::int32_t mdSpcID, std::int32_t uslID) const {
  return ListTest(MdSpcUse, MdSpcs, mdSpcID) && ListTest(UslUse, Usls, uslID);
}

// The first variant that admits the pair decides, so the order of Items is a priority. If its type
// is NULL, later variants are not tried and Find falls back to the rule.
var::Variant TMdHlpTpVars::GetMdHlpTp(std::int32_t mdSpcID, std::int32_t uslID) const {
  for (const auto& v : Items)
    if (v.Admits(mdSpcID, uslID)) return v.MdHlpTpID;
  return {};
}

// An empty result means that the rule knows no type. Within a group the order of tests counts: for
// outpatient care a listed service code gives 4 even if the specialty alone would give 12.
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
      // With daystacSpec set, the day hospital is treated by technology alone and the specialty is
      // not looked at.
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

// The statements are created once and run again for each key not yet cached. The transaction is
// held by reference and must outlive the finder.
TMdHlpTpFinder::TMdHlpTpFinder(db::Transaction& tx, bool linkPerson, bool daystacSpec)
    : tx_(tx), linkPerson_(linkPerson), daystacSpec_(daystacSpec) {
  specialty_ = std::make_unique<db::Statement>(
      tx,
      "SELECT MdSpc.MDSPC_ID, MdSpc.MDSPC_CD_V021 FROM MEDPERSSETITM MdPrsSetItm "
      "LEFT JOIN DOCTSPEC DoctSpc ON DoctSpc.DOCTSPC_ID = MdPrsSetItm.DOCTSPC_ID "
      "LEFT JOIN MEDSPEC MdSpc ON MdSpc.MDSPC_ID = DoctSpc.MDSPC_ID "
      "WHERE (MdPrsSetItm.MDPRSSET_ID = ?) AND (MdPrsSetItm.DOCTSPC_MAIN = 1)");
  variants_ = std::make_unique<db::Statement>(
      tx,
      "SELECT MDHLPTPV_ID, MDHLPTP_ID, MDSPC_USE, USL_USE FROM MEDHLPTPVAR "
      "WHERE (PODR_ID = ?) AND (USLGRP_ID = ?) ORDER BY MDHLPTPV_ID");
  variantSpecs_ = std::make_unique<db::Statement>(
      tx, "SELECT MDSPC_ID FROM MEDHLPTPMDSPC WHERE MDHLPTPV_ID = ?");
  variantUsls_ =
      std::make_unique<db::Statement>(tx, "SELECT USL_ID FROM MEDHLPTPUSL WHERE MDHLPTPV_ID = ?");
  service_ =
      std::make_unique<db::Statement>(tx, "SELECT USL_CD_EXT, HTV_ID FROM USL WHERE USL_CD = ?");
}

// Defined here, where db::Statement is a complete type, as unique_ptr needs that to delete it.
TMdHlpTpFinder::~TMdHlpTpFinder() = default;

const TMdHlpTpFinder::Specialty& TMdHlpTpFinder::MainSpecialty(std::int32_t mdPrsSetID) {
  auto found = specialties_.find(mdPrsSetID);
  if (found != specialties_.end()) return found->second;
  Specialty spec;
  specialty_->execute(tx_, {var::Variant{mdPrsSetID}});
  // Only the first main specialty is taken. If there is none, the default entry is cached as well,
  // so the query is not repeated for this set.
  if (specialty_->fetch()) {
    spec.mdSpcID = IntOrZero(specialty_->value(0));
    spec.codeV021 = IntOrZero(specialty_->value(1));
  }
  specialty_->close();
  return specialties_.emplace(mdPrsSetID, spec).first->second;
}

// An empty set is cached like a filled one, so a pair without variants is queried once.
const TMdHlpTpVars& TMdHlpTpFinder::Variants(std::int32_t podrID, std::int32_t uslGrpCd) {
  const auto key = std::make_pair(podrID, uslGrpCd);
  auto found = variantSets_.find(key);
  if (found != variantSets_.end()) return found->second;
  TMdHlpTpVars vars;
  try {
    variants_->execute(tx_, {var::Variant{podrID}, var::Variant{uslGrpCd}});
    while (variants_->fetch()) {
      TMdHlpTpVar v;
      v.MdHlpTpVID = IntOrZero(variants_->value(0));
      v.MdHlpTpID = variants_->value(1);
      v.MdSpcUse = IntOrZero(variants_->value(2));
      v.UslUse = IntOrZero(variants_->value(3));
      vars.Items.push_back(std::move(v));
    }
    variants_->close();
    auto readList = [this](db::Statement& st, std::int32_t id, std::vector<std::int32_t>& list) {
      st.execute(tx_, {var::Variant{id}});
      while (st.fetch()) list.push_back(IntOrZero(st.value(0)));
      st.close();
    };
    // The lists are read only after the variants' own statement is closed, in a second pass over
    // the finished items.
    for (auto& v : vars.Items) {
      readList(*variantSpecs_, v.MdHlpTpVID, v.MdSpcs);
      readList(*variantUsls_, v.MdHlpTpVID, v.Usls);
    }
  } catch (const std::exception& e) {
    // The variants of this department and group are taken as none, once for the whole kind.
    variants_->close();
    // Variants already read are dropped too: one whose exclusion list is incomplete would admit
    // values it ought to refuse.
    vars.Items.clear();
    app::Application::instance().handleException(e);
  }
  return variantSets_.emplace(key, std::move(vars)).first->second;
}

const TMdHlpTpFinder::Service& TMdHlpTpFinder::ServiceOf(std::int32_t uslID) {
  auto found = services_.find(uslID);
  if (found != services_.end()) return found->second;
  Service service;
  service_->execute(tx_, {var::Variant{uslID}});
  if (service_->fetch()) {
    service.codeExt = service_->value(0).stringOr("");
    // HTV_ID counts only as present or absent; a value selects 32 over 31 in GetHelpKind.
    service.highTech = !service_->value(1).isNull();
  }
  service_->close();
  return services_.emplace(uslID, std::move(service)).first->second;
}

var::Variant TMdHlpTpFinder::Find(std::int32_t podrID, std::int32_t uslGrpCd, std::int32_t uslID,
                                  std::int32_t mdPrsSetID) {
  const Specialty& spec = MainSpecialty(mdPrsSetID);
  var::Variant type = Variants(podrID, uslGrpCd).GetMdHlpTp(spec.mdSpcID, uslID);
  if (!type.isNull()) return type;
  const Service& service = ServiceOf(uslID);
  return GetHelpKind(uslGrpCd, spec.codeV021, service.codeExt, service.highTech, linkPerson_,
                     daystacSpec_);
}
