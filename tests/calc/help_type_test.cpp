// The type of medical help: the clinic's variants first, the fixed rule otherwise.
#include <gtest/gtest.h>

#include <string>

#include "calc/kind/md_hlp_tp.h"
#include "calc_fixture.h"

namespace calctest {
namespace {

// Tests the choice of the help type from the inside out: the fixed rule alone, one variant's test
// of a specialty and a service, the order within a list of variants, and the engine's search in
// the database that joins them. The first two are tables of named cases, each run as its own test.
// The database tests share one write transaction, started after the fixture's rows are in and
// rolled back at the end. In the search a variant that admits the pair wins, and the rule is asked
// only when none does.
struct RuleCase {
  const char* name;
  int group;
  int spec;
  const char* code;
  bool highTech;
  bool linkPerson;
  bool daystacSpec;
  var::Variant expected;  // Null: no type
};

const RuleCase kRules[] = {
    // Hospital.
    {"HospitalListedCode", 1, 76, "1.2.1.032", true, false, false, 4},
    {"HospitalHighTech", 1, 76, "1.2.1.100", true, false, false, 32},
    {"HospitalPlain", 1, 76, "1.2.1.100", false, false, false, 31},
    // Day hospital: the setting first, then specialties.
    {"DayHospitalSettingHighTech", 2, 76, "x", true, false, true, 32},
    {"DayHospitalSettingPlain", 2, 206, "x", false, true, true, 31},
    {"DayHospitalSpecialty39", 2, 39, "x", false, false, false, 12},
    {"DayHospitalSpecialty95", 2, 95, "x", false, true, false, 12},
    {"DayHospitalLinkPersonSpecialty", 2, 233, "x", false, true, false, {}},
    {"DayHospitalSpecialtyWithoutLinkPerson", 2, 233, "x", false, false, false, 13},
    {"DayHospitalOther", 2, 100, "x", false, false, false, 13},
    // Outpatient: listed codes, then specialties.
    {"OutpatientListedCode", 3, 76, "1.2.3.080", false, false, false, 4},
    {"OutpatientSpecialty76", 3, 76, "1.2.3.001", false, false, false, 12},
    {"OutpatientSpecialty206", 3, 206, "1.2.3.001", false, false, false, 11},
    {"OutpatientSpecialty215LinkPerson", 3, 215, "1.2.3.001", false, true, false, 11},
    {"OutpatientOther", 3, 53, "1.2.3.001", false, false, false, 13},
    {"OutpatientNoSpecialty", 3, 0, "1.2.3.001", false, false, false, 13},
    // Emergency care: by code only.
    {"EmergencyCall", 4, 76, "9.4.1", false, false, false, 2},
    {"EmergencyListed", 4, 76, "1.2.4.011", false, false, false, 21},
    {"EmergencyUrgent", 4, 76, "1.2.4.009", false, false, false, 22},
    {"EmergencyOther", 4, 76, "1.2.4.010", false, false, false, {}},
    // Other groups give nothing.
    {"OtherGroup", 5, 76, "1.2.1.012", true, true, true, {}},
};

class HelpKindRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HelpKindRuleTest, GivesTheType) {
  const RuleCase& c = GetParam();
  // A Null expectation means that the rule must return Null, which is a different answer from the
  // fallback type 13.
  EXPECT_EQ(GetHelpKind(c.group, c.spec, c.code, c.highTech, c.linkPerson, c.daystacSpec),
            c.expected);
}

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HelpKindRuleTest, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// One variant against one specialty and one service. A use of -1 ignores its list, 1 wants the id
// in it, 0 wants it absent, and another number admits nothing. An empty list therefore blocks
// everything under 1 and nothing under 0.
struct VariantCase {
  const char* name;
  int mdSpcUse;
  std::vector<std::int32_t> specs;
  int uslUse;
  std::vector<std::int32_t> usls;
  std::int32_t spec, usl;
  bool admits;
};

// Ids above 32767 compare as they are.
const VariantCase kVariants[] = {
    {"AnyAny", -1, {}, -1, {}, 5, 1001, true},
    {"SpecialtyInList", 1, {5, 7}, -1, {}, 7, 1001, true},
    {"SpecialtyNotInList", 1, {5}, -1, {}, 7, 1001, false},
    {"ExcludedSpecialty", 0, {7}, -1, {}, 7, 1001, false},
    {"EmptyExclusionAdmitsAll", 0, {}, -1, {}, 7, 1001, true},
    {"EmptyInclusionAdmitsNone", 1, {}, -1, {}, 7, 1001, false},
    {"UnknownUseAdmitsNone", 2, {7}, -1, {}, 7, 1001, false},
    {"ServiceInList", -1, {}, 1, {40001}, 7, 40001, true},
    {"WideIdsDoNotWrap", -1, {}, 1, {40001}, 7, 40001 - 65536, false},
    {"ServiceExcluded", -1, {}, 0, {40001}, 7, 40001, false},
    {"BothMustHold", 1, {7}, 1, {1001}, 7, 1002, false},
};

class HelpTypeVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(HelpTypeVariantTest, Admits) {
  const VariantCase& c = GetParam();
  TMdHlpTpVar v;
  v.MdSpcUse = c.mdSpcUse;
  v.MdSpcs = c.specs;
  v.UslUse = c.uslUse;
  v.Usls = c.usls;
  // Both halves have to agree: specialty 7 is listed, but service 1002 is not in {1001}, so the
  // pair is refused. Service 40001 - 65536 = -25535 would equal 40001 in 16 bits, so that case
  // fails if ids are ever narrowed.
  EXPECT_EQ(v.Admits(c.spec, c.usl), c.admits);
}

INSTANTIATE_TEST_SUITE_P(Table, HelpTypeVariantTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpTypeVariants, TheFirstAdmittingVariantDecides) {
  TMdHlpTpVars vars;
  auto add = [&vars](int use, std::vector<std::int32_t> specs, int type) {
    TMdHlpTpVar v;
    v.MdSpcUse = use;
    v.MdSpcs = std::move(specs);
    v.MdHlpTpID = type;
    vars.Items.push_back(std::move(v));
  };
  // Specialty 9 is admitted by all three variants and gets 11 from the first. Specialty 8 passes
  // over that one and gets 12; 13 is never reached.
  add(1, {9}, 11);
  add(-1, {}, 12);
  add(-1, {}, 13);
  EXPECT_EQ(vars.GetMdHlpTp(9, 1), var::Variant{11});
  EXPECT_EQ(vars.GetMdHlpTp(8, 1), var::Variant{12});
  // No variants at all gives Null, the sign for the caller to go on to the rule.
  EXPECT_TRUE(TMdHlpTpVars{}.GetMdHlpTp(8, 1).isNull());
}

// Against the database: the staff set's main specialty, the variants of a department and group,
// and the rule when none admits.
class FindMdHlpTpTest : public CalcDb {
 protected:
  void SetUp() override {
    Sql("INSERT INTO MEDSPEC (MDSPC_ID, MDSPC_CD_V021) VALUES (40000, 206)");
    Sql("INSERT INTO DOCTSPEC (DOCTSPC_ID, MDSPC_ID, DOCT_ID) VALUES (2, 40000, 1)");
    Sql("INSERT INTO DOCTSPEC (DOCTSPC_ID, MDSPC_ID, DOCT_ID) VALUES (3, 1, 1)");
    // Set 2: a specialty with a wide id as the main member, another one beside it.
    Sql("INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN) VALUES (2, 3, 0)");
    Sql("INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN) VALUES (2, 2, 1)");
    // The search runs in this transaction and fails without it, so every test needs it active
    // before calling Find.
    dtMdObj.WriteTransaction().start();
  }
  void TearDown() override { dtMdObj.WriteTransaction().rollback(); }

  var::Variant Find(int podr, int group, int usl, int set) {
    var::Variant type = 99;  // must be replaced
    // A failed search is reported with the engine's own error text; the type is returned in either
    // case.
    EXPECT_TRUE(engine.FindMdHlpTp(podr, group, type, usl, set)) << engine.LastError();
    return type;
  }
};

TEST_F(FindMdHlpTpTest, WithoutVariantsTheRuleDecidesByTheMainSpecialty) {
  EXPECT_EQ(Find(1, 3, kVisitUsl, 1), var::Variant{12});   // V021 76
  EXPECT_EQ(Find(1, 3, kVisitUsl, 2), var::Variant{11});   // V021 206
  // A set without members has no main specialty, and an outpatient service without one falls
  // through to 13.
  EXPECT_EQ(Find(1, 3, kVisitUsl, 99), var::Variant{13});  // a set without members
  EXPECT_TRUE(Find(1, 4, kVisitUsl, 1).isNull());          // emergency, code not listed
}

TEST_F(FindMdHlpTpTest, AnExcludingVariantWithAnEmptyListMatchesEverySpecialty) {
  // MDSPC_USE is 0 and no specialties are stored for variant 5, so it excludes nobody: in
  // department 1 type 22 replaces both 12 and 11 of the rule.
  Sql("INSERT INTO MEDHLPTPVAR (MDHLPTPV_ID, MDHLPTP_ID, MDSPC_USE, USL_USE, PODR_ID, USLGRP_ID) "
      "VALUES (5, 22, 0, -1, 1, 3)");
  EXPECT_EQ(Find(1, 3, kVisitUsl, 1), var::Variant{22});
  EXPECT_EQ(Find(1, 3, kVisitUsl, 2), var::Variant{22});
  EXPECT_EQ(Find(2, 3, kVisitUsl, 2), var::Variant{11});  // another department: the rule
}

TEST_F(FindMdHlpTpTest, VariantsAreTriedInKeyOrderWithWideIds) {
  // Variant 8 is stored before 7 and admits everything. If the order of storing counted, both
  // searches below would give 31.
  Sql("INSERT INTO MEDHLPTPVAR (MDHLPTPV_ID, MDHLPTP_ID, MDSPC_USE, USL_USE, PODR_ID, USLGRP_ID) "
      "VALUES (8, 31, -1, -1, 1, 3)");
  Sql("INSERT INTO MEDHLPTPVAR (MDHLPTPV_ID, MDHLPTP_ID, MDSPC_USE, USL_USE, PODR_ID, USLGRP_ID) "
      "VALUES (7, 32, 1, -1, 1, 3)");
  Sql("INSERT INTO MEDHLPTPMDSPC (MDHLPTPV_ID, MDSPC_ID) VALUES (7, 40000)");
  EXPECT_EQ(Find(1, 3, kVisitUsl, 2), var::Variant{32});  // specialty 40000 is listed in 7
  // Set 1 has another main specialty, so variant 7 refuses it and the search goes on to 8.
  EXPECT_EQ(Find(1, 3, kVisitUsl, 1), var::Variant{31});
}

TEST_F(FindMdHlpTpTest, ADatabaseFailureOfTheSpecialtyFailsTheSearch) {
  // The engine's statements live in the write transaction; without it the search cannot run.
  dtMdObj.WriteTransaction().rollback();
  // Starts with a value so that the Null below proves the failed search cleared it.
  var::Variant type = 5;
  EXPECT_FALSE(engine.FindMdHlpTp(1, 3, type, kVisitUsl, 1));
  EXPECT_TRUE(type.isNull());
  EXPECT_EQ(engine.LastError(), "The transaction is not active");
  // TearDown rolls this transaction back, so it has to be active again when the test ends.
  dtMdObj.WriteTransaction().start();
}

}  // namespace
}  // namespace calctest
