// The save state machine of an entity: what it writes, whether the after-save statement runs,
// what it answers, for each state, key and transaction situation.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/exceptions.h"
#include "data/string_list.h"
#include "test_entities.h"

namespace modeltest {
namespace {

enum class Written { None, Insert, Update };
enum class Outcome { True, False, User };  // User: an EUserException reaches the caller
enum class Fault { None, Rejected, CheckFails, BadInsert, BadAfterSave, NoKey };

struct SaveCase {
  const char* name;
  int state;
  bool keyPresent;  // another committed record has the entity's natural key
  bool outer;       // the caller has the write transaction open
  int id;           // -1 or 2, the committed record "Петров"
  Fault fault;
  Written written;
  bool afterSave;
  Outcome outcome;
  const char* message;  // a fragment of ErrorMsg or of the exception; "" for none
  int stateAfter;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

// The table holds (1, "Иванов") and (2, "Петров") before every case; a present key is "Иванов",
// a free one "Сидоров".
const SaveCase kSave[] = {
    // State 1, find or insert.
    {"FindOrInsertNewKeyInserts", 1, false, false, -1, Fault::None, Written::Insert, true,
     Outcome::True, "", 3},
    {"FindOrInsertNewKeyInOuter", 1, false, true, -1, Fault::None, Written::Insert, true,
     Outcome::True, "", 3},
    {"FindOrInsertExistingWritesNothing", 1, true, false, -1, Fault::None, Written::None, false,
     Outcome::True, "", 1},
    {"FindOrInsertExistingInOuter", 1, true, true, -1, Fault::None, Written::None, false,
     Outcome::True, "", 1},
    {"WithoutKeyStatementAlwaysInserts", 1, true, false, -1, Fault::NoKey, Written::Insert, true,
     Outcome::True, "", 3},

    // State 2, edit.
    {"EditUpdatesRecordOfID", 2, false, false, 2, Fault::None, Written::Update, true, Outcome::True,
     "", 2},
    {"EditInOuter", 2, false, true, 2, Fault::None, Written::Update, true, Outcome::True, "", 2},
    {"EditWithoutIDRunsOnlyAfterSave", 2, false, false, -1, Fault::None, Written::None, true,
     Outcome::True, "", 2},
    // The key of another record: nothing is written and the answer is True (kept as it is).
    {"EditOntoAnotherRecordsKeyWritesNothing", 2, true, false, 2, Fault::None, Written::None, false,
     Outcome::True, "", 2},

    // State 3, insert new.
    {"InsertNewKeyInserts", 3, false, false, -1, Fault::None, Written::Insert, true, Outcome::True,
     "", 3},
    {"InsertDuplicateRaises", 3, true, false, -1, Fault::None, Written::None, false, Outcome::User,
     "Запись с введенным ключом уже существует! (SELECT ID FROM TOBJ WHERE NAME = 'Иванов')", 3},
    {"InsertDuplicateInOuterRaises", 3, true, true, -1, Fault::None, Written::None, false,
     Outcome::User, "Запись с введенным ключом уже существует!", 3},

    // Refusals and failures.
    {"StateOutOfRangeFails", 4, false, false, -1, Fault::None, Written::None, false, Outcome::False,
     "Не указано значение DataSetState!", 4},
    {"ValidateRejectionRaises", 1, false, false, -1, Fault::Rejected, Written::None, false,
     Outcome::User, "Не указано наименование", 1},
    {"ValidateErrorFails", 1, false, true, -1, Fault::CheckFails, Written::None, false,
     Outcome::False, "Проверка не выполнена", 1},
    {"FailedInsertRollsBack", 3, false, false, -1, Fault::BadInsert, Written::None, false,
     Outcome::False, "ExecSQL: INSERT INTO TOBJ", 3},
    {"FailedInsertInOuter", 3, false, true, -1, Fault::BadInsert, Written::None, false,
     Outcome::False, "ExecSQL: INSERT INTO TOBJ", 3},
    {"FailedAfterSaveRollsTheInsertBack", 1, false, false, -1, Fault::BadAfterSave, Written::None,
     false, Outcome::False, "ExecSQL: INSERT INTO TOBJ_MISSING", 3},
    // An outer transaction is left to its owner, also after a failure: the insert stays in it.
    {"FailedAfterSaveInOuterKeepsTheInsert", 1, false, true, -1, Fault::BadAfterSave,
     Written::Insert, false, Outcome::False, "ExecSQL: INSERT INTO TOBJ_MISSING", 3},
};

class SaveStateTest : public ModelTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveStateTest, WritesRunsAndAnswersAsTheStateSays) {
  const SaveCase& c = GetParam();
  execute({"INSERT INTO TOBJ (ID, NAME) VALUES (1, 'Иванов')",
           "INSERT INTO TOBJ (ID, NAME) VALUES (2, 'Петров')"});

  TTestObj obj{&dtMdObj()};
  obj.SetID(c.id);
  obj.Name = c.keyPresent ? "Иванов" : "Сидоров";
  obj.SetDataSetState(static_cast<std::uint8_t>(c.state));
  obj.NoKey = c.fault == Fault::NoKey;
  obj.BadAfterSave = c.fault == Fault::BadAfterSave;
  if (c.fault == Fault::BadInsert) obj.Name.clear();
  if (c.fault == Fault::Rejected) obj.ValidateCode = TCheckResult::NotFound;
  if (c.fault == Fault::CheckFails) obj.ValidateCode = TCheckResult::Error;
  obj.ValidateMsg =
      c.fault == Fault::Rejected ? "Не указано наименование" : "Проверка не выполнена";

  db::Transaction& tx = dtMdObj().WriteTransaction();
  if (c.outer) {
    tx.start();
    dtMdObj().ExecSQL("INSERT INTO TOBJ_AFTER (OBJ_ID) VALUES (-5)");  // the caller's own work
  }

  StringList log;
  bool result = false;
  std::string raised;
  try {
    result = obj.Save(&log);
  } catch (const EUserException& e) {
    raised = e.what();
  }

  switch (c.outcome) {
    case Outcome::True:
      EXPECT_TRUE(result) << obj.ErrorMsg();
      EXPECT_EQ(obj.ErrorMsg(), "");
      break;
    case Outcome::False:
      EXPECT_FALSE(result);
      EXPECT_NE(obj.ErrorMsg().find(c.message), std::string::npos) << obj.ErrorMsg();
      break;
    case Outcome::User:
      EXPECT_NE(raised.find(c.message), std::string::npos) << "raised: " << raised;
      break;
  }
  if (c.outcome != Outcome::User) {
    EXPECT_EQ(raised, "");
  }
  EXPECT_EQ(obj.DataSetState(), c.stateAfter);
  // Inserted tells that the INSERT ran, also when a later failure rolled it back.
  EXPECT_EQ(obj.Inserted(), c.written == Written::Insert || c.fault == Fault::BadAfterSave);
  if (c.outcome == Outcome::True) {
    EXPECT_EQ(obj.LogText(), "");  // cleared once the save is through
  }

  // The caller's transaction is neither committed nor rolled back; an own one is ended.
  EXPECT_EQ(tx.active(), c.outer);
  std::vector<std::int64_t> expectedAfter;
  if (c.outer) {
    expectedAfter.push_back(-5);
    EXPECT_EQ(afterSaves(nullptr), std::vector<std::int64_t>{});  // nothing committed yet
    tx.commit();
  }

  std::vector<std::pair<std::int64_t, std::string>> expected{{1, "Иванов"}, {2, "Петров"}};
  if (c.written == Written::Insert) {
    EXPECT_EQ(obj.ID(), 101);  // drawn from the generator
    expected.emplace_back(obj.ID(), obj.Name);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.text(0), "Объект: 101, " + obj.Name);
  }
  if (c.written == Written::Update) {
    expected[1].second = "Сидоров";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.text(0), "Объект: 2, Сидоров");
  }
  if (c.written == Written::None && c.fault != Fault::BadAfterSave) {
    EXPECT_TRUE(log.empty());
  }
  if (c.afterSave) expectedAfter.push_back(obj.ID());
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(afterSaves(), expectedAfter);
}

INSTANTIATE_TEST_SUITE_P(States, SaveStateTest, testing::ValuesIn(kSave),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

class SaveTest : public ModelTest {};

TEST_F(SaveTest, GivenIdentifierIsKeptAndNoGeneratorValueDrawn) {
  TTestObj obj{&dtMdObj()};
  obj.SetID(7);
  obj.Name = "Иванов";
  ASSERT_TRUE(obj.Save(nullptr)) << obj.ErrorMsg();
  EXPECT_EQ(obj.ID(), 7);
  EXPECT_EQ(rows(), (std::vector<std::pair<std::int64_t, std::string>>{{7, "Иванов"}}));
  EXPECT_EQ(scalar("SELECT GEN_ID(GEN_TOBJ_ID, 0) FROM RDB$DATABASE").asInt(), 100);
}

TEST_F(SaveTest, DuplicateCheckSeesRowsOfTheSameTransaction) {
  db::Transaction& tx = dtMdObj().WriteTransaction();
  tx.start();
  TTestObj first{&dtMdObj()};
  first.Name = "Иванов";
  first.SetDataSetState(3);
  ASSERT_TRUE(first.Save(nullptr)) << first.ErrorMsg();

  TTestObj second{&dtMdObj()};
  second.Name = "Иванов";
  second.SetDataSetState(3);
  EXPECT_THROW(second.Save(nullptr), EUserException);
  second.SetDataSetState(1);  // find or insert finds the uncommitted row
  EXPECT_TRUE(second.Save(nullptr));
  EXPECT_FALSE(second.Inserted());
  EXPECT_TRUE(tx.active());
  tx.rollback();
  EXPECT_TRUE(rows().empty());
}

TEST_F(SaveTest, WithoutDatabaseObjectEveryWriteFails) {
  TTestObj obj{nullptr};
  obj.Name = "Иванов";
  EXPECT_EQ(obj.Query(), nullptr);
  EXPECT_FALSE(obj.Save(nullptr));
  EXPECT_EQ(obj.ErrorMsg(), "TTestObj: объект DtMdObj неопределен!");
  EXPECT_FALSE(obj.Delete());
  EXPECT_EQ(obj.ErrorMsg(), "TTestObj: объект DtMdObj неопределен!");
  EXPECT_FALSE(obj.ExecAfterSave());
  EXPECT_EQ(obj.ErrorMsg(), "TTestObj: объект DtMdObj неопределен!");
  EXPECT_FALSE(obj.ExecSQL("DELETE FROM TOBJ"));
}

TEST_F(SaveTest, AfterSaveOutsideSaveRunsInATransactionOfItsOwn) {
  TTestObj obj{&dtMdObj()};
  obj.SetID(3);
  ASSERT_TRUE(obj.ExecAfterSave()) << obj.ErrorMsg();
  EXPECT_FALSE(dtMdObj().WriteTransaction().active());
  EXPECT_EQ(afterSaves(), std::vector<std::int64_t>{3});

  obj.BadAfterSave = true;
  EXPECT_FALSE(obj.ExecAfterSave());
  EXPECT_NE(obj.ErrorMsg().find("Error: "), std::string::npos);
  EXPECT_FALSE(dtMdObj().WriteTransaction().active());
}

TEST_F(SaveTest, InitEmptiesTheEntityAndLoadKeepsOnlyTheIdentifier) {
  TTestObj obj{&dtMdObj()};
  obj.SetID(5);
  obj.SetParentID(6);
  obj.SetReplaceCode(7);
  obj.SetDataSetState(3);
  obj.SetFlag(2);
  obj.SetXMLTag("TestObj");
  obj.AddLoadWith(odPersIns);
  StringList log;
  obj.SetLog(&log);
  obj.Name = "Иванов";

  ASSERT_TRUE(obj.TObjModel::Load());
  EXPECT_EQ(obj.ID(), 5);
  EXPECT_EQ(obj.ParentID(), -1);
  EXPECT_EQ(obj.ReplaceCode(), -1);
  EXPECT_EQ(obj.DataSetState(), 1);
  EXPECT_EQ(obj.Flag(), 0);
  EXPECT_TRUE(obj.LoadWith().empty());
  EXPECT_EQ(obj.Name, "");                 // the class's Init ran
  EXPECT_EQ(obj.Dependents().size(), 2u);  // the class's, not touched by Init
  EXPECT_EQ(obj.Log(), &log);
  EXPECT_EQ(obj.XMLTag(), "TestObj");  // the list's name for the item survives Init
}

TEST(CheckResultTest, RaisesByCode) {
  struct Case {
    std::uint8_t code;
    bool raiseOnZero;
    int raises;  // 0 returns, 1 EUserException, 2 general error
  };
  const Case cases[] = {{0, false, 0}, {0, true, 1},  {1, true, 0},
                        {2, false, 1}, {3, false, 2}, {4, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " raiseOnZero " << c.raiseOnZero);
    int raised = 0;
    try {
      RaiseCheckResult(c.code, c.raiseOnZero, "текст");
    } catch (const EUserException& e) {
      raised = 1;
      EXPECT_STREQ(e.what(), "текст");
    } catch (const std::runtime_error& e) {
      raised = 2;
      EXPECT_STREQ(e.what(), "текст");
    }
    EXPECT_EQ(raised, c.raises);
  }
}

}  // namespace
}  // namespace modeltest
