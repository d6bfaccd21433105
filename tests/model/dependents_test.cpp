// The dependency check and the delete with replacement, on the visit goal and its five
// referring tables of the clinic schema.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "common/exceptions.h"
#include "model/vis_gl.h"
#include "test_entities.h"

namespace modeltest {
namespace {

class VisGlTest : public ModelTest {
 protected:
  // Goal 3 is the one the tests refer to and try to delete, goal 4 is its replacement, and goal 5
  // must stay without references, because the tests of a plain delete depend on that.
  void SetUp() override {
    execute({"INSERT INTO VISGOAL (VISGL_CD, VISGL_NAME) VALUES (3, 'Профилактика')",
             "INSERT INTO VISGOAL (VISGL_CD, VISGL_NAME) VALUES (4, 'Заболевание')",
             "INSERT INTO VISGOAL (VISGL_CD, VISGL_NAME) VALUES (5, 'Без ссылок')"});
  }
  // How many rows of each referring table name goal `id`, in the order of the goal's dependents.
  std::vector<std::int64_t> references(int id) {
    // The position in the result stands for the table, so the queries must keep the order of
    // Dependents(). The SQL is picked at run time, which is why fmt needs fmt::runtime instead of
    // a checked literal.
    std::vector<std::int64_t> out;
    for (const char* sql : {"SELECT COUNT(*) FROM MEDEXMTP WHERE VISGL_CD = {}",
                            "SELECT COUNT(*) FROM PERSSLUCH WHERE VISGL_ID = {}",
                            "SELECT COUNT(*) FROM REETPPRM WHERE VISGL_CD = {}",
                            "SELECT COUNT(*) FROM USLVISGOAL WHERE VISGL_ID = {}",
                            "SELECT COUNT(*) FROM VISITMED WHERE VISGL_CD = {}"})
      out.push_back(scalar(fmt::format(fmt::runtime(sql), id)).asInt());
    return out;
  }
  // Relies on scalar() answering Null when no row matches; the key itself is selected, so an
  // existing goal gives a value.
  bool goalExists(int id) {
    return !scalar(fmt::format("SELECT VISGL_CD FROM VISGOAL WHERE VISGL_CD = {}", id)).isNull();
  }
  // The full message for a goal used in USLVISGOAL and VISITMED only: a table without uses is not
  // named, and those named follow the order of Dependents(). The mix of \r and \r\n is part of the
  // compared text.
  static constexpr const char* kDependentsText =
      "Существуют зависимые объекты в таблицах:\r"
      "Цель посещения для услуги (USLVISGOAL)\r\n"
      "Посещение (VISITMED)\r\n"
      "\rПопробуйте выполнить удаление с заменой.";
};

TEST_F(VisGlTest, DependentsAreTheFiveTablesInOrder) {
  TVisGl goal{&dtMdObj()};
  EXPECT_EQ(goal.Dependents(),
            (TArrObjDependent{odMedExmTp, odPersSluch, odReeTpPrm, odUslVisGoal, odVisitMed}));
  goal.SetID(3);
  std::string sql, caption;
  // The query gives one row if the goal is used and none otherwise: RDB$DATABASE holds a single
  // row, and EXISTS decides whether it is returned.
  goal.GetDependentSQL(odPersSluch, sql, caption);
  EXPECT_EQ(sql,
            "SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT VISGL_ID FROM PERSSLUCH WHERE "
            "(VISGL_ID = 3))");
  EXPECT_EQ(caption, "ЗС лечения (PERSSLUCH)");
  // A kind that is not among the goal's dependents. Both strings still hold the previous answer
  // here, so the empty results prove that the call clears them.
  goal.GetDependentSQL(odVisitUsl, sql, caption);
  EXPECT_EQ(sql, "");
  EXPECT_EQ(caption, "");
  EXPECT_EQ(goal.DtBeg, var::Date::today());
  EXPECT_TRUE(goal.DtEnd.isNull());
}

TEST_F(VisGlTest, CheckDependentsFindsUsesAndDeleteRefuses) {
  // The row with goal 4 must not count as a use of goal 3. Three of the five tables stay empty, so
  // the message has to leave them out.
  execute({"INSERT INTO VISITMED (VISMD_CD, VISGL_CD) VALUES (1, 3)",
           "INSERT INTO VISITMED (VISMD_CD, VISGL_CD) VALUES (2, 4)",
           "INSERT INTO USLVISGOAL (VISGL_ID) VALUES (3)"});
  TVisGl goal{&dtMdObj()};
  goal.SetID(3);
  // The return value tells whether the check could run; whether uses were found is answered by
  // HasDependents, with the text in ErrorMsg.
  ASSERT_TRUE(goal.CheckDependents()) << goal.ErrorMsg();  // found uses are no failure
  EXPECT_TRUE(goal.HasDependents());
  EXPECT_EQ(goal.ErrorMsg(), kDependentsText);

  EXPECT_FALSE(goal.Delete());
  EXPECT_EQ(goal.ErrorMsg(), kDependentsText);
  // A refused delete must not leave its write transaction open, as the next Delete on this data
  // object would then throw.
  EXPECT_FALSE(dtMdObj().WriteTransaction().active());
  EXPECT_TRUE(goalExists(3));

  // The same entity is used again on purpose: the new check has to drop both the found uses and
  // the text of the last one.
  goal.SetID(5);
  ASSERT_TRUE(goal.CheckDependents());
  EXPECT_FALSE(goal.HasDependents());
  EXPECT_EQ(goal.ErrorMsg(), "");
}

TEST_F(VisGlTest, DeleteWithReplaceRepointsEveryTableThenDeletes) {
  execute({"INSERT INTO MEDEXMTP (MDEXMTP_ID, VISGL_CD) VALUES (1, 3)",
           "INSERT INTO PERSSLUCH (PRSSL_ID, VISGL_ID) VALUES (1, 3)",
           "INSERT INTO REETPPRM (REETP_CD, VISGL_CD) VALUES (1, 3)",
           "INSERT INTO USLVISGOAL (VISGL_ID) VALUES (3)",
           "INSERT INTO VISITMED (VISMD_CD, VISGL_CD) VALUES (1, 3)",
           "INSERT INTO VISITMED (VISMD_CD, VISGL_CD) VALUES (2, 4)"});
  TVisGl goal{&dtMdObj()};
  goal.SetID(3);
  ASSERT_TRUE(goal.DeleteWithReplace("4")) << goal.ErrorMsg();
  EXPECT_EQ(goal.ReplaceCode(), 4);
  EXPECT_FALSE(goalExists(3));
  EXPECT_EQ(references(3), (std::vector<std::int64_t>{0, 0, 0, 0, 0}));
  // Goal 4 had one VISITMED row of its own and takes over one from goal 3, hence 2; in the other
  // four tables it has just the row that moved.
  EXPECT_EQ(references(4), (std::vector<std::int64_t>{1, 1, 1, 1, 2}));
}

// The code arrives as text and is converted before any change. A failed conversion leaves
// ReplaceCode at -1, the goal in place and no transaction open.
TEST_F(VisGlTest, ReplacementCodeMustBeANumber) {
  execute({"INSERT INTO VISITMED (VISMD_CD, VISGL_CD) VALUES (1, 3)"});
  TVisGl goal{&dtMdObj()};
  goal.SetID(3);
  EXPECT_FALSE(goal.DeleteWithReplace("четыре"));
  EXPECT_EQ(goal.ErrorMsg(), "Код замены не переводится в число!");
  EXPECT_EQ(goal.ReplaceCode(), -1);
  EXPECT_TRUE(goalExists(3));
  EXPECT_FALSE(dtMdObj().WriteTransaction().active());
}

TEST_F(VisGlTest, GoalWithoutUsesIsDeleted) {
  TVisGl goal{&dtMdObj()};
  goal.SetID(5);
  ASSERT_TRUE(goal.Delete()) << goal.ErrorMsg();
  EXPECT_FALSE(goalExists(5));
  EXPECT_TRUE(goalExists(3));
}

// Both calls refuse to work inside a transaction that the caller has started, but they report it
// differently: a caller of Delete must be ready for an exception, a caller of DeleteWithReplace
// must look at the result.
TEST_F(VisGlTest, DeleteRaisesAnActiveTransactionWhereDeleteWithReplaceAnswersFalse) {
  TVisGl goal{&dtMdObj()};
  goal.SetID(5);
  db::Transaction& tx = dtMdObj().WriteTransaction();
  tx.start();
  EXPECT_ANY_THROW(goal.Delete());
  EXPECT_FALSE(goal.DeleteWithReplace(""));
  EXPECT_FALSE(goal.ErrorMsg().empty());
  EXPECT_TRUE(tx.active());  // the caller's transaction is not ended by the refusals
  tx.rollback();
  EXPECT_TRUE(goalExists(5));
}

// ---------------------------------------------------------------------------------------------
// The framework's replacement check, on the tests' own entity whose replacement must exist.

class ReplaceTest : public ModelTest {};

TEST_F(ReplaceTest, AMissingReplacementFailsBeforeAnythingIsTouched) {
  execute({"INSERT INTO TOBJ (ID, NAME) VALUES (1, 'Иванов')",
           "INSERT INTO TOBJ (ID, NAME) VALUES (2, 'Петров')",
           "INSERT INTO TOBJ_DEP (OBJ_ID) VALUES (1)"});
  TTestObj obj{&dtMdObj()};
  obj.SetID(1);
  EXPECT_FALSE(obj.DeleteWithReplace("99"));
  EXPECT_EQ(obj.ErrorMsg(), "Указанный код замены: 99 не найден");
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(scalar("SELECT OBJ_ID FROM TOBJ_DEP").asInt(), 1);

  // The refusal leaves the entity usable: with a code that exists, the same object moves the
  // reference from 1 to 2 and then deletes row 1.
  ASSERT_TRUE(obj.DeleteWithReplace("2")) << obj.ErrorMsg();
  EXPECT_EQ(rows(), (std::vector<std::pair<std::int64_t, std::string>>{{2, "Петров"}}));
  EXPECT_EQ(scalar("SELECT OBJ_ID FROM TOBJ_DEP").asInt(), 2);
}

TEST_F(ReplaceTest, AFailedDeleteRollsTheReplacementBack) {
  execute({"INSERT INTO TOBJ (ID, NAME) VALUES (1, 'Иванов')",
           "INSERT INTO TOBJ (ID, NAME) VALUES (2, 'Петров')",
           "INSERT INTO TOBJ_DEP (OBJ_ID) VALUES (1)"});
  // The exception has to exist before the trigger that names it. The trigger blocks only row 1, so
  // the reference is moved without trouble and the failure comes at the last step.
  attachment().executeImmediate("CREATE EXCEPTION E_TOBJ_KEEP 'Запись не удаляется'");
  attachment().executeImmediate(
      "CREATE TRIGGER TOBJ_BD FOR TOBJ BEFORE DELETE AS BEGIN "
      "IF (OLD.ID = 1) THEN EXCEPTION E_TOBJ_KEEP; END");
  TTestObj obj{&dtMdObj()};
  obj.SetID(1);
  EXPECT_FALSE(obj.DeleteWithReplace("2"));  // re-pointed, then the DELETE fails
  EXPECT_NE(obj.ErrorMsg().find("ExecSQL: DELETE FROM TOBJ WHERE ID = 1"), std::string::npos)
      << obj.ErrorMsg();
  EXPECT_FALSE(dtMdObj().WriteTransaction().active());
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(scalar("SELECT OBJ_ID FROM TOBJ_DEP").asInt(), 1);  // the replacement went too
}

}  // namespace
}  // namespace modeltest
