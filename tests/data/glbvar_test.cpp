// The settings object on a real database: every kind of key with good, bad and missing values,
// the common and the clinic rows, the order of rows, and the clinic's code and names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

using var::Variant;

struct HandlerLog {
  std::vector<std::string> messages;
  // A static function because the handler is a plain function pointer; the object it works on
  // comes back through `context`.
  static void handle(void* context, void*, const ReeError* error) {
    static_cast<HandlerLog*>(context)->messages.push_back(error->message);
  }
};

// The LPU_ID stored in rows that belong to no single clinic.
constexpr std::int32_t kCommon = -1;
// Must be the id of the enabled LPU row that SetUp inserts.
constexpr std::int32_t kClinic = 7;

class Settings : public testing::Test {
 protected:
  void SetUp() override {
    app::Application::instance().setExceptionHandler(&HandlerLog::handle, &handled_);
    // The three clinics differ in LPU_ENABLED: 1, 0 and 2. The 2 shows that the flag has to be
    // exactly 1, not merely something other than zero.
    run("INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_ENABLED) "
        "VALUES (7, '470007', 'ГБУЗ ЛО \"Кировская МБ\"', 'Кировская МБ', 1)");
    run("INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_ENABLED) "
        "VALUES (8, '470008', 'Закрытая амбулатория', 'Амбулатория', 0)");
    run("INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_ENABLED) "
        "VALUES (9, '470009', 'Без признака', 'Без признака', 2)");
  }
  // Runs before the members are destroyed, while handled_, whose address was handed to the
  // application, still exists.
  void TearDown() override { app::Application::instance().reset(); }

  // Runs one statement in a write transaction of its own, committed.
  void run(const std::string& sql, std::initializer_list<Variant> params = {}) {
    // Without the commit, the row would be rolled back with the transaction and other transactions
    // would not see it.
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    db::Statement statement{tx, sql};
    statement.execute(tx, params);
    tx.commit();
  }
  void put(std::int32_t lpuId, const std::string& code, const Variant& value) {
    // The bound values follow the column list, not this method's parameters: code, value, clinic.
    // The same key may be stored several times for one clinic, which the test of the row order
    // relies on.
    run("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES (?, ?, ?)", {code, value, lpuId});
  }
  void clearRows() { run("DELETE FROM GLBVAR"); }

  testsupport::TestDatabase database_;
  // Declared after database_, whose attachment it needs when it is built.
  TDtMdObj dtMdObj_{database_.attachment()};
  HandlerLog handled_;
};

// One stored row and what it gives. `loads` is the result of the load that reads the row (the
// common load for a common row, the clinic load for a clinic row); a failed load reports one
// message that names the key.
struct ValueCase {
  const char* name;
  // Serves twice: as the stored GLBV_CD and as the text looked for in the message of a failed
  // load.
  const char* key;
  // Reads the setting as a Variant, so that one table can hold numbers, flags, texts and Null.
  std::function<Variant(const TGlbVar&)> member;
  std::int32_t lpuId;
  // Written as {} for a database NULL, which is not the same case as the empty text "".
  Variant stored;
  Variant expected;
  bool loads = true;
};

// Fills two fields of ValueCase at once, `key` and `member`, from one name, so the two can't drift
// apart. It works because the members are named exactly like their keys.
#define KEY(member) #member, [](const TGlbVar& g) { return Variant(g.member); }

// Narrowing is plain wrapping: 70000 - 65536 = 4464 for 16 bits, 300 - 256 = 44 for 8 bits, and -1
// becomes 255 because the 8-bit value is unsigned. 4294967297 is 2^32 + 1 and its low 16 bits
// would give 1, but the expected -1 shows that a number beyond 32 bits is refused before any
// narrowing. Where a load fails, the expected value is the member's default.
const ValueCase kValueCases[] = {
    // 16-bit integers keep the low 16 bits of the integer.
    {"Oms", KEY(TPP_CD_OMS), kCommon, "1", 1},
    {"OmsKeepsLow16Bits", KEY(TPP_CD_OMS), kCommon, "70000", 4464},
    {"OmsNegativeKeepsLow16Bits", KEY(TPP_CD_OMS), kCommon, "-70000", -4464},
    {"Int16Largest", KEY(TPP_CD_BUDGET), kCommon, "32767", 32767},
    {"Int16Wraps", KEY(TPP_CD_BUDGET), kCommon, "32768", -32768},
    {"BlanksAroundTheNumber", KEY(TPP_CD_DMS), kCommon, " 12 ", 12},
    {"PlusSign", KEY(WEIGHT_BITH_MIN_NORM), kCommon, "+2500", 2500},
    {"ClinicCardNumberType", KEY(PRSCRD_NMB_TP), kClinic, "65537", 1},
    {"ClinicDayBegin", KEY(GLBV_DAY_BEG), kClinic, "25", 25},

    // A bad value of these keys keeps the previous value (the default) and the load goes on.
    {"OmsNotANumber", KEY(TPP_CD_OMS), kCommon, "ОМС", -1},
    {"OmsDecimal", KEY(TPP_CD_OMS), kCommon, "1.5", -1},
    {"OmsEmpty", KEY(TPP_CD_OMS), kCommon, "", -1},
    {"OmsNull", KEY(TPP_CD_OMS), kCommon, {}, -1},
    {"OmsBeyond32Bits", KEY(TPP_CD_OMS), kCommon, "4294967297", -1},
    {"OmsSignsTwice", KEY(TPP_CD_OMS), kCommon, "+-5", -1},
    {"WeightNotANumber", KEY(WEIGHT_BITH_MIN_NORM), kCommon, "x", 2000},
    {"DayBeginNotANumber", KEY(GLBV_DAY_BEG), kClinic, "x", 1},

    // A bad value of these keys ends the load.
    {"ServiceTypeStd", KEY(USLTP_ID_STD), kCommon, "1", 1},
    {"ServiceTypeStdBadAborts", KEY(USLTP_ID_STD), kCommon, "std", -1, false},
    {"PaymentModeBadAborts", KEY(PAYMENT_MODE), kClinic, "x", 1, false},

    // The 32-bit and the 8-bit integers.
    {"AnonymousNumberIs32Bit", KEY(ANONIM_NMB), kClinic, "70000", 70000},
    {"MinuteStepKeepsLow8Bits", KEY(MM_STEP), kClinic, "300", 44},
    {"MinuteStepMinusOne", KEY(MM_STEP), kClinic, "-1", 255},
    {"MinuteStepNotANumber", KEY(MM_STEP), kClinic, "x", 15},

    // Flags are on only for the integer 1; a text that is no integer ends the load.
    {"UnloadOne", KEY(UNLOAD_DLL), kCommon, "1", true},
    {"UnloadTwoIsOff", KEY(UNLOAD_DLL), kCommon, "2", false},
    {"UnloadBadAborts", KEY(UNLOAD_DLL), kCommon, "да", false, false},
    {"LinkPersonOne", KEY(IS_LINK_PERSON), kClinic, "1", true},
    {"LinkPersonTwoIsOff", KEY(IS_LINK_PERSON), kClinic, "2", false},
    {"LinkPersonMinusOneIsOff", KEY(IS_LINK_PERSON), kClinic, "-1", false},
    {"LinkPersonBadAborts", KEY(IS_LINK_PERSON), kClinic, "on", false, false},
    {"LinkPersonNullAborts", KEY(IS_LINK_PERSON), kClinic, {}, false, false},
    {"DefaultOnTurnedOff", KEY(IS_CNTRCT_ACT_PRINT), kClinic, "0", false},
    {"DefaultOnTwoIsOff", KEY(PRSSL_VIS_DT_MAX_CHECK), kClinic, "2", false},
    {"DefaultOnBadAbortsAndStaysOn", KEY(IS_PRS_IDS_PAY_PRINT), kClinic, "x", true, false},

    // Texts as stored; NULL is empty.
    {"DbVersion", KEY(GLBV_DB_VERSION), kCommon, "3.0.1", "3.0.1"},
    {"SeparatorNullIsEmpty", KEY(SMB_SEP), kCommon, {}, ""},
    {"TextKeepsItsBlanks", KEY(VISGL_CD_PROFIL_SET), kCommon, " 1,2 ", " 1,2 "},
    {"MainRegion", KEY(RGN_CD_MAIN), kClinic, "47", "47"},

    // Values as the field holds them; NULL is Null.
    {"ResultOk", KEY(RSLTOBR_ID_OK), kCommon, "301", "301"},
    {"PensionerNull", KEY(SCST_ID_PENS), kCommon, {}, Variant{}},
    {"Ogrn", KEY(LPU_OGRN), kClinic, "1024700000001", "1024700000001"},
    {"OgrnNull", KEY(LPU_OGRN), kClinic, {}, Variant{}},
};

#undef KEY

TEST_F(Settings, EachKeyConvertsItsStoredText) {
  for (const ValueCase& c : kValueCases) {
    // All cases share one test, so this name is what tells a reader which of them failed.
    SCOPED_TRACE(c.name);
    clearRows();
    handled_.messages.clear();
    put(c.lpuId, c.key, c.stored);

    // A new object for each case: the expected defaults, such as -1 or 15, would otherwise be
    // mixed up with values left by the case before.
    TGlbVar settings{dtMdObj_};
    const bool common = settings.Load();
    // Runs even after a failed common load; the two results are independent, and the clinic load
    // leaves the common settings as they are.
    const bool clinic = settings.LoadLPU(kClinic);
    // Just one row is stored, so one load is judged by `loads` and the other has to succeed on an
    // empty result.
    EXPECT_EQ(c.lpuId == kCommon ? common : clinic, c.loads);
    EXPECT_TRUE(c.lpuId == kCommon ? clinic : common) << "the other load reads no row";
    EXPECT_EQ(c.member(settings), c.expected) << "got " << c.member(settings).text();
    if (c.loads) {
      EXPECT_TRUE(handled_.messages.empty());
    } else {
      // ASSERT, not EXPECT: it leaves the test before messages[0] is read from an empty list. The
      // remaining cases are then skipped too.
      ASSERT_EQ(handled_.messages.size(), 1u);
      EXPECT_NE(handled_.messages[0].find(c.key), std::string::npos) << handled_.messages[0];
    }
  }
}

TEST_F(Settings, DefaultsWithoutRows) {
  TGlbVar settings{dtMdObj_};
  // Having no rows is not an error: both loads succeed and the defaults stand.
  EXPECT_TRUE(settings.Load());
  EXPECT_TRUE(settings.LoadLPU(kClinic));
  EXPECT_EQ(settings.TPP_CD_OMS, -1);
  EXPECT_EQ(settings.WEIGHT_BITH_MIN_NORM, 2000);
  EXPECT_EQ(settings.GLBV_DAY_BEG, 1);
  EXPECT_EQ(settings.GLBV_MONTH_INDIC_BEG, 0);
  EXPECT_EQ(settings.PAYMENT_MODE, 1);
  EXPECT_EQ(settings.MM_STEP, 15);
  EXPECT_EQ(settings.ANONIM_NMB, 0);
  EXPECT_FALSE(settings.IS_LINK_PERSON);
  EXPECT_TRUE(settings.IS_CNTRCT_ANNX_PRINT);
  EXPECT_TRUE(settings.LPU_BANK_BIC.isNull());
  EXPECT_EQ(settings.RGN_CD_MAIN, "");
  // LoadLPU(7) doesn't set the id; that is left to LoadLPUNames.
  EXPECT_EQ(settings.LpuID, -1);
  EXPECT_TRUE(handled_.messages.empty());
}

TEST_F(Settings, EachLoadReadsOnlyItsOwnKeysAndCodesMatchExactly) {
  put(kCommon, "TPP_CD_OMS", "3");
  put(kCommon, "GLBV_DAY_BEG", "9");   // a clinic key among the common rows
  put(kClinic, "TPP_CD_BUDGET", "4");  // a common key among the clinic's rows
  put(kClinic, "mm_step", "20");       // the code's case counts
  put(kClinic, "GLBV_MONTH_INDIC_BEG", "1");
  put(8, "GLBV_MONTH_INDIC_BEG", "2");  // another clinic's row

  TGlbVar settings{dtMdObj_};
  EXPECT_TRUE(settings.HasLPUColumn());
  ASSERT_TRUE(settings.Load());
  ASSERT_TRUE(settings.LoadLPU(kClinic));
  EXPECT_EQ(settings.TPP_CD_OMS, 3);
  // Neither load takes this row: the common one doesn't select clinic 7's rows, and the clinic one
  // selects it but doesn't know the key.
  EXPECT_EQ(settings.TPP_CD_BUDGET, -1);
  EXPECT_EQ(settings.GLBV_DAY_BEG, 1);
  // The stored "mm_step" is not taken for MM_STEP, so 20 is ignored and the default stays.
  EXPECT_EQ(settings.MM_STEP, 15);
  EXPECT_EQ(settings.GLBV_MONTH_INDIC_BEG, 1);

  // Without a clinic the clinic load reads the common rows as clinic rows.
  ASSERT_TRUE(settings.LoadLPU(-1));
  // The stray clinic key among the common rows, ignored until now, is selected this time because
  // its LPU_ID is -1.
  EXPECT_EQ(settings.GLBV_DAY_BEG, 9);
  // The 1 read for clinic 7 is gone: the clinic load starts from the defaults, and no common row
  // holds this key.
  EXPECT_EQ(settings.GLBV_MONTH_INDIC_BEG, 0);
}

TEST_F(Settings, TheLastRowOfAKeyInCodeOrderWins) {
  put(kCommon, "TPP_CD_OMS", "5");
  put(kCommon, "TPP_CD_OMS", "7");
  put(kCommon, "TPP_CD_OMS", "6");
  put(kCommon, "TPP_CD_DMS", "8");
  // If this row comes second, the 8 is kept; if it comes first, the default is kept and the 8 then
  // replaces it. The result is 8 in both orders.
  put(kCommon, "TPP_CD_DMS", "not a number");  // ignored wherever it comes

  // The server decides the order among equal codes; the load takes the last one it gives.
  Variant last;
  {
    // The expected value is taken from the server instead of being written down, since sorting by
    // GLBV_CD alone leaves the order of 5, 7 and 6 open.
    db::Transaction tx{database_.attachment(), db::Tpb::read()};
    db::Statement rows{tx,
                       "SELECT GLBV_CD, GLBV_VALUE FROM GLBVAR WHERE (LPU_ID = -1) "
                       "ORDER BY GLBV_CD"};
    rows.execute(tx);
    // Overwriting `last` on each match leaves the final row's value, which is the load's own rule.
    while (rows.fetch())
      if (rows.value(0).text() == "TPP_CD_OMS") last = rows.value(1);
  }
  TGlbVar settings{dtMdObj_};
  ASSERT_TRUE(settings.Load());
  EXPECT_EQ(settings.TPP_CD_OMS, last.asInt());
  EXPECT_EQ(settings.TPP_CD_DMS, 8);
}

TEST_F(Settings, AFailedLoadKeepsWhatItReadBeforeTheBadRow) {
  // In code order: DSCH_CD_FIRST < UNLOAD_DLL < USLGRP_CD_STAC.
  put(kCommon, "DSCH_CD_FIRST", "3");
  // A flag whose text is no integer ends the load, so this row splits the common keys into one
  // read before it and one not reached.
  put(kCommon, "UNLOAD_DLL", "x");
  put(kCommon, "USLGRP_CD_STAC", "9");
  // GLBV_DAY_BEG < IS_LINK_PERSON < MM_STEP.
  put(kClinic, "GLBV_DAY_BEG", "5");
  put(kClinic, "IS_LINK_PERSON", "x");
  put(kClinic, "MM_STEP", "20");

  TGlbVar settings{dtMdObj_};
  EXPECT_FALSE(settings.Load());
  // Settings are stored row by row, not all at the end, so a false result can leave a mix of new
  // and old values.
  EXPECT_EQ(settings.DSCH_CD_FIRST, 3);
  EXPECT_EQ(settings.USLGRP_CD_STAC, -1);
  EXPECT_FALSE(settings.LoadLPU(kClinic));
  EXPECT_EQ(settings.GLBV_DAY_BEG, 5);
  // The stored 20 comes after the bad row and is not reached, so the default remains.
  EXPECT_EQ(settings.MM_STEP, 15);
  ASSERT_EQ(handled_.messages.size(), 2u);
  EXPECT_NE(handled_.messages[0].find("UNLOAD_DLL"), std::string::npos);
  EXPECT_NE(handled_.messages[1].find("IS_LINK_PERSON"), std::string::npos);
}

TEST_F(Settings, AReloadResetsTheClinicSettingsButNotTheCommonOnes) {
  put(kCommon, "TPP_CD_OMS", "3");
  put(kClinic, "GLBV_DAY_BEG", "5");
  TGlbVar settings{dtMdObj_};
  ASSERT_TRUE(settings.Load());
  ASSERT_TRUE(settings.LoadLPU(kClinic));
  ASSERT_EQ(settings.TPP_CD_OMS, 3);
  ASSERT_EQ(settings.GLBV_DAY_BEG, 5);

  // Changes just the table; the settings object still holds 3 and 5 from the first loads.
  clearRows();
  put(kCommon, "TPP_CD_BUDGET", "4");
  // The common load writes the keys it finds and resets nothing beforehand. To drop old common
  // values, Init() has to come first.
  ASSERT_TRUE(settings.Load());
  ASSERT_TRUE(settings.LoadLPU(kClinic));
  EXPECT_EQ(settings.TPP_CD_OMS, 3) << "a common key without a row keeps its value";
  EXPECT_EQ(settings.TPP_CD_BUDGET, 4);
  EXPECT_EQ(settings.GLBV_DAY_BEG, 1) << "the clinic settings start from their defaults";

  // Brings the common settings back to their defaults as well, which neither load does.
  settings.Init();
  EXPECT_EQ(settings.TPP_CD_OMS, -1);
  EXPECT_EQ(settings.TPP_CD_BUDGET, -1);
}

TEST_F(Settings, WithoutTheClinicColumnEveryRowIsCommonAndTheClinicLoadFails) {
  put(kCommon, "TPP_CD_OMS", "4");
  put(kClinic, "TPP_CD_DMS", "6");
  put(kClinic, "GLBV_DAY_BEG", "9");
  // The index goes first because Firebird refuses to drop a column that an index still uses.
  database_.attachment().executeImmediate("DROP INDEX GLBVAR_LPU_CD");
  database_.attachment().executeImmediate("ALTER TABLE GLBVAR DROP LPU_ID");

  TGlbVar settings{dtMdObj_};
  EXPECT_FALSE(settings.HasLPUColumn());
  EXPECT_TRUE(settings.Load());
  EXPECT_EQ(settings.TPP_CD_OMS, 4);
  // This row was stored for clinic 7. With the column gone nothing marks it as such, so the common
  // load takes it.
  EXPECT_EQ(settings.TPP_CD_DMS, 6);
  // The common load meets this row too, but it is a clinic key and is passed over.
  EXPECT_EQ(settings.GLBV_DAY_BEG, 1);
  EXPECT_TRUE(handled_.messages.empty());

  // The clinic load can't do without the column: it fails, and the one message it reports names
  // LPU_ID.
  EXPECT_FALSE(settings.LoadLPU(kClinic));
  ASSERT_EQ(handled_.messages.size(), 1u);
  EXPECT_NE(handled_.messages[0].find("LPU_ID"), std::string::npos) << handled_.messages[0];
}

TEST_F(Settings, TheClinicsCodeAndNamesOnlyForAnEnabledClinic) {
  const struct {
    const char* name;
    std::int32_t lpuId;
    std::int32_t expectedId;
    const char* code;
    const char* fullName;
    const char* shortName;
  } cases[] = {
      {"Enabled", 7, 7, "470007", "ГБУЗ ЛО \"Кировская МБ\"", "Кировская МБ"},
      {"Disabled", 8, -1, "", "", ""},
      {"EnabledIsOnlyOne", 9, -1, "", "", ""},
      {"Missing", 99, -1, "", "", ""},
      {"NoClinic", -1, -1, "", "", ""},
  };
  TGlbVar settings{dtMdObj_};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case then starts with filled members, so an empty text proves clearing and not a fresh
    // object.
    settings.LoadLPUNames(7);  // names of a clinic first, so that clearing shows
    settings.LoadLPUNames(c.lpuId);
    // A clinic that is disabled or not found leaves -1 here, not the id that was asked for.
    EXPECT_EQ(settings.LpuID, c.expectedId);
    EXPECT_EQ(settings.LPU_CD, c.code);
    EXPECT_EQ(settings.LPU_NAME, c.fullName);
    EXPECT_EQ(settings.LPU_NAME_SH, c.shortName);
  }
  EXPECT_TRUE(handled_.messages.empty());
}

TEST_F(Settings, ADatabaseErrorOfTheClinicsNamesReachesTheHandler) {
  // The query for the names now fails on the server as a whole, so the code and the full name stay
  // empty although their columns still exist.
  database_.attachment().executeImmediate("ALTER TABLE LPU DROP LPU_NAME_SH");
  TGlbVar settings{dtMdObj_};
  settings.LoadLPUNames(7);
  // Differs from a clinic that is not enabled, where the id falls back to -1.
  EXPECT_EQ(settings.LpuID, 7) << "the id stays as given";
  EXPECT_EQ(settings.LPU_CD, "");
  EXPECT_EQ(settings.LPU_NAME, "");
  ASSERT_EQ(handled_.messages.size(), 1u);
  EXPECT_NE(handled_.messages[0].find("LPU_NAME_SH"), std::string::npos) << handled_.messages[0];
}

TEST_F(Settings, GetGlbVarKeepsOneObjectUntilFreed) {
  TDtMdObj other{database_.attachment()};
  TGlbVar& first = GetGlbVar(dtMdObj_);
  EXPECT_EQ(&GetGlbVar(other), &first) << "later calls return the same object";
  // A mark on the first object. The address alone would not tell old from new, since the allocator
  // may hand out the same memory again.
  first.TPP_CD_OMS = 12;
  // Set by hand here, so that the check below can see FreeGlbVar clear it.
  GlbVar = &first;

  FreeGlbVar();
  EXPECT_EQ(GlbVar, nullptr) << "the global does not dangle";
  TGlbVar& second = GetGlbVar(other);
  EXPECT_EQ(second.TPP_CD_OMS, -1) << "a new object after FreeGlbVar";
  // The second object was made with `other`, which ends with this test, so it must not stay behind
  // in the global for later tests.
  FreeGlbVar();
  FreeGlbVar();  // nothing to free: quiet
}

}  // namespace
