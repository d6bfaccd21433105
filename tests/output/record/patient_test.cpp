// The patient columns of the block rows: the patient's own record, a newborn under its
// mother, a child older than 29 days still under her, and the mother as the representative.
#include <gtest/gtest.h>

#include <set>

#include "record_fixture.h"

namespace recordtest {
namespace {

// One parameter set: the columns a row adds or replaces, and what the Z row must then hold. With
// no columns at all the build still yields ИВАНОВ ПЕТР, so the fixture supplies the defaults.
struct PatientCase {
  const char* name;
  Values row;
  const char* fam;
  const char* im;
  // "0" for anyone who is not a newborn. Otherwise the sex digit, the birth date as DDMMYY and a
  // two-digit birth number: 1, 050324 and 02 make 105032402. A name without a digit counts as the
  // first child, 01.
  const char* novor;
  // Compared as a Variant, so a case left at {} demands an empty column, not an empty text.
  var::Variant dost;
  var::Variant osSluch;
  bool ownId;  // ID_PAC is the insurance identifier of the row
};

// PatientColumns repeats these values as literals in its representative checks (names in capitals,
// "Ж" as 2), so change both together.
const Values kMother = {
    {"PRS_CD_PAR", 20},
    {"PRS_SURNAME_PAR", "Петрова"},
    {"PRS_NAME_PAR", "Анна"},
    {"PRS_PATRONYMIC_PAR", "Ивановна"},
    {"PRS_SEX_PAR", "Ж"},
    {"PRS_DT_BITH_PAR", day(1995, 1, 2)},
    {"DCMPRS_ID_PAR", 14},
    {"PRS_PASP_SER_PAR", "7100"},
    {"PRS_PASP_NMB_PAR", "123456"},
};

// The mother's columns go in front, so whatever the case or a later push_back supplies comes after
// them and can replace one of them.
Values withMother(Values row) {
  row.insert(row.begin(), kMother.begin(), kMother.end());
  return row;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const PatientCase& c, std::ostream* os) {
  *os << c.name;
}

// A class of its own, because the plain TEST_F tests below use RecordTest without a parameter.
class PatientTest : public RecordTest, public testing::WithParamInterface<PatientCase> {};

TEST_P(PatientTest, PatientColumns) {
  const PatientCase& c = GetParam();
  addRow(c.row);
  addRow(c.row);  // the same person's second row of the case
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(first("Z", "FAM").text(), c.fam);
  EXPECT_EQ(first("Z", "IM").text(), c.im);
  EXPECT_EQ(first("Z", "NOVOR").text(), c.novor);
  EXPECT_EQ(first("Z", "DOST"), c.dost);
  EXPECT_EQ(first("Z", "OS_SLUCH"), c.osSluch);
  // Z and S rows are pooled: an identifier generated anew for each row or block would leave more
  // than one entry in the set.
  std::set<std::string> ids;
  for (const char* letter : {"Z", "S"})
    for (const auto& id : column(letter, "ID_PAC")) ids.insert(id.text());
  ASSERT_EQ(ids.size(), 1u) << "one person, one ID_PAC in every row of the build";
  if (c.ownId) {
    EXPECT_EQ(*ids.begin(), "11111111-2222-3333-4444-555555555555");
  } else {
    // A generated identifier is a UUID in text form: 32 hexadecimal digits and 4 hyphens, without
    // the braces.
    EXPECT_EQ(ids.begin()->size(), 36u);
    EXPECT_EQ(ids.begin()->find_first_of("{}"), std::string::npos);
    EXPECT_EQ(first("Z", "FAM_P").text(), "ПЕТРОВА");
    EXPECT_EQ(first("Z", "IM_P").text(), "АННА");
    EXPECT_EQ(first("Z", "OT_P").text(), "ИВАНОВНА");
    EXPECT_EQ(first("Z", "W_P").intOr(0), 2);
    EXPECT_EQ(first("Z", "DR_P").asDate(), day(1995, 1, 2));
    EXPECT_EQ(first("S", "DOCNUM").text(), "123456");  // the representative's document
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Record, PatientTest,
    testing::Values(
        PatientCase{"Own", {}, "ИВАНОВ", "ПЕТР", "0", {}, {}, true},
        PatientCase{"OwnWithoutPatronymic",
                    {{"PRS_PATRONYMIC", " "}},
                    "ИВАНОВ",
                    "ПЕТР",
                    "0",
                    "1",
                    "2",
                    true},
        // A boy born 5 March 2024 as the second child: a newborn is named by the mother's data.
        PatientCase{"NewbornSecondBoy",
                    withMother({{"PRS_NAME", "Ребенок 2"},
                                {"PRS_DT_BITH", day(2024, 3, 5)},
                                {"DT_BEG", day(2024, 3, 6)},
                                {"DT_END", day(2024, 3, 6)}}),
                    "",
                    "",
                    "105032402",
                    "1, 2, 3",
                    {},
                    false},
        PatientCase{"NewbornFirstGirl",
                    withMother({{"PRS_SEX", "Ж"},
                                {"PRS_NAME", "Ребенок"},
                                {"PRS_DT_BITH", day(2024, 3, 5)},
                                {"DT_BEG", day(2024, 3, 6)},
                                {"DT_END", day(2024, 3, 6)}}),
                    "",
                    "",
                    "205032401",
                    "1, 2, 3",
                    {},
                    false},
        // Thirty days old and still under the mother: own names without the birth digits.
        PatientCase{"ChildOf30Days",
                    withMother({{"PRS_NAME", "Мария2"},
                                {"PRS_PATRONYMIC", var::Variant{}},
                                {"PRS_DT_BITH", day(2024, 2, 3)},
                                {"DT_BEG", day(2024, 3, 4)}}),
                    "ИВАНОВ", "МАРИЯ", "0", "1", "2", false}),
    [](const testing::TestParamInfo<PatientCase>& info) { return std::string(info.param.name); });

TEST_F(RecordTest, ANewbornWhoseMotherHasNoPatronymicIsMarked) {
  Values row = withMother({{"PRS_DT_BITH", day(2024, 3, 5)}, {"DT_BEG", day(2024, 3, 6)}});
  // Added after the "Ивановна" that withMother put in front; the later entry has to win for OT_P
  // to come out null.
  row.push_back({"PRS_PATRONYMIC_PAR", var::Variant{}});
  addRow(row);
  ASSERT_TRUE(build()) << rslt_->LastError;
  // The mark comes from the mother's missing patronymic: the newborns above, whose mother has one,
  // leave OS_SLUCH empty.
  EXPECT_EQ(first("Z", "OS_SLUCH").text(), "2");
  EXPECT_EQ(first("Z", "DOST_P").text(), "1");
  EXPECT_TRUE(first("Z", "OT_P").isNull());
}

// With policy type, number and insurer code all null the record still fills the policy columns:
// type 1 and "0000" for both series and number.
TEST_F(RecordTest, PolicyOfFormatZeroWithoutAnyPolicyData) {
  addRow({{"PLCYTP_ID", var::Variant{}},
          {"PRSINS_POLICY_NMB", var::Variant{}},
          {"INSC_CDE", var::Variant{}},
          {"RCCW_CD_SMB_3", "643"}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(first("Z", "VPOLIS").intOr(0), 1);
  EXPECT_EQ(first("Z", "SPOLIS").text(), "0000");
  EXPECT_EQ(first("Z", "NPOLIS").text(), "0000");
  EXPECT_EQ(first("Z", "SMO").text(), "72");
  EXPECT_EQ(first("Z", "SMO_OK").text(), "71000");
  EXPECT_EQ(first("Z", "CN").text(), "643");
}

}  // namespace
}  // namespace recordtest
