// The type of medical help of a registry row. A clinic may keep variants of its own per
// department and service group (MEDHLPTPVAR, with lists of specialties and services); the first
// variant that admits the row's specialty and billed service gives the type. Without one, a fixed
// rule by service group, service code and the V021 code of the main specialty decides.
//
//   TMdHlpTpFinder finder{tx, settings};        // one per calculated kind: caches what it reads
//   var::Variant type = finder.Find(podr, group, uslReeId, staffSetId);
//
// Ids are compared in 32 bits whatever their size.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/variant/variant.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db

// One variant: how it judges the specialty and the service (-1 any, 1 in its list, 0 not in its
// list; any other value admits nothing) and the help type it gives.
struct TMdHlpTpVar {
  std::int32_t MdHlpTpVID = 0;
  std::int32_t MdSpcUse = -1;
  std::int32_t UslUse = -1;
  var::Variant MdHlpTpID;
  std::vector<std::int32_t> MdSpcs;
  std::vector<std::int32_t> Usls;

  bool Admits(std::int32_t mdSpcID, std::int32_t uslID) const;
};

// The variants of one department and service group, in key order.
struct TMdHlpTpVars {
  std::vector<TMdHlpTpVar> Items;

  // The help type of the first variant that admits both values; Null when none does.
  var::Variant GetMdHlpTp(std::int32_t mdSpcID, std::int32_t uslID) const;
};

// The fixed rule: service group (1 hospital, 2 day hospital, 3 outpatient, 4 emergency), the
// V021 code of the main specialty, the billed service's external code and whether it is high
// technology, and the clinic settings IS_LINK_PERSON and IS_MDHLP_DAYSTAC_SPEC. Null: no type.
var::Variant GetHelpKind(std::int32_t uslGrpCd, std::int32_t specCdV021,
                         const std::string& uslCdExt, bool highTech, bool linkPerson,
                         bool daystacSpec);

// The search of one kind's calculation: what it reads (staff sets' main specialties, the variants
// of every department and group with their lists, service codes) is read by one statement per
// table and kept until the kind ends; none of it changes while a kind is calculated.
class TMdHlpTpFinder {
 public:
  TMdHlpTpFinder(db::Transaction& tx, bool linkPerson, bool daystacSpec);
  ~TMdHlpTpFinder();
  TMdHlpTpFinder(const TMdHlpTpFinder&) = delete;
  TMdHlpTpFinder& operator=(const TMdHlpTpFinder&) = delete;

  // The variants first, the fixed rule when they give nothing. Throws db::Error on a failure
  // to read the staff sets or the services; a failure to read the variants goes to the host's
  // exception handler and the fixed rule decides (reported once for the kind).
  var::Variant Find(std::int32_t podrID, std::int32_t uslGrpCd, std::int32_t uslID,
                    std::int32_t mdPrsSetID);

 private:
  struct Specialty {
    std::int32_t mdSpcID = 0;
    std::int32_t codeV021 = 0;
  };
  struct Service {
    std::string codeExt;
    bool highTech = false;
  };
  const Specialty& MainSpecialty(std::int32_t mdPrsSetID);
  const TMdHlpTpVars& Variants(std::int32_t podrID, std::int32_t uslGrpCd);
  const Service& ServiceOf(std::int32_t uslID);
  void LoadSpecialties();
  void LoadVariants();
  void LoadServices();

  db::Transaction& tx_;
  bool linkPerson_;
  bool daystacSpec_;
  // Each table is read whole by one statement at its first use.
  std::optional<std::map<std::int32_t, Specialty>> specialties_;
  std::optional<std::map<std::pair<std::int32_t, std::int32_t>, TMdHlpTpVars>> variantSets_;
  std::optional<std::map<std::int32_t, Service>> services_;
};
