// Scripts in isql's form: statements split on the terminator, SET TERM obeyed, terminators
// inside comments, texts and quoted names ignored; errors name the script and the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/script.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

struct SplitCase {
  const char* name;
  const char* script;
  // Without the terminator and without the blanks around the statement, but with inner comments
  // and line breaks kept.
  std::vector<std::string> statements;  // each statement's text
  // Counted from 1 in the whole script; an empty list means that the lines are not compared for
  // this case.
  std::vector<int> lines = {};          // the first line of each, when checked
};

const SplitCase kSplits[] = {
    {"Plain",
     "CREATE TABLE A (X INTEGER);\nCREATE TABLE B (Y INTEGER);",
     {"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (Y INTEGER)"},
     {1, 2}},
    {"LastWithoutTerminator",
     "SELECT 1 FROM RDB$DATABASE;\n  SELECT 2 FROM RDB$DATABASE  \n",
     {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"},
     {1, 2}},
    {"EmptyAndBlank", " ;\n;\n\t", {}},
    {"CommentsOnly", "-- a comment; with a terminator\n/* and ; another */\n", {}},
    {"CommentsBetweenStatementsAreDropped",
     "-- heading;\nSELECT 1 FROM RDB$DATABASE; /* tail; */\n-- x\nSELECT 2 FROM RDB$DATABASE;",
     {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"},
     {2, 4}},
    {"CommentsInsideAreKept",
     "SELECT 1 -- one; two\nFROM /* ; */ RDB$DATABASE;",
     {"SELECT 1 -- one; two\nFROM /* ; */ RDB$DATABASE"}},
    {"TextsHoldTerminatorsAndQuotes",
     "INSERT INTO A VALUES ('a;b', 'O''Brien;');",
     {"INSERT INTO A VALUES ('a;b', 'O''Brien;')"}},
    {"QuotedNames",
     "CREATE TABLE \"A;B\" (\"X\"\"Y;\" INTEGER);",
     {"CREATE TABLE \"A;B\" (\"X\"\"Y;\" INTEGER)"}},
    {"SetTerm",
     "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND^\nSET TERM ; ^\nSELECT 1 FROM "
     "RDB$DATABASE;",
     {"CREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND", "SELECT 1 FROM RDB$DATABASE"},
     {2, 7}},
    {"SetTermLowerCaseAndLongTerminator",
     "set term !! ;\nEXECUTE BLOCK AS BEGIN EXIT; END!!\nset term ; !!\n",
     {"EXECUTE BLOCK AS BEGIN EXIT; END"}},
    {"TerminatorInTextUnderSetTerm",
     "SET TERM ^ ;\nSELECT '^' FROM RDB$DATABASE^",
     {"SELECT '^' FROM RDB$DATABASE"}},
    {"ClientCommandsAreDropped",
     "SET SQL DIALECT 3;\nSET NAMES UTF8;\nSET AUTODDL ON;\nCOMMIT WORK;\nCOMMIT;\n"
     "SET GENERATOR G TO 5;\nSET STATISTICS INDEX I;",
     {"SET GENERATOR G TO 5", "SET STATISTICS INDEX I"}},
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, Statements) {
  const SplitCase& c = GetParam();
  // Splitting works on the text alone and needs no database, so the table names in the cases do
  // not have to exist.
  const auto statements = db::splitScript(c.script);
  std::vector<std::string> texts;
  std::vector<int> lines;
  for (const auto& s : statements) {
    texts.push_back(s.sql);
    lines.push_back(s.line);
  }
  // Comparing whole vectors also checks the number of statements, so blank and comment-only
  // scripts must give none at all.
  EXPECT_EQ(texts, c.statements);
  if (!c.lines.empty()) {
    EXPECT_EQ(lines, c.lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Script, Split, testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Script, SomethingLeftOpenIsAnError) {
  for (const char* script : {"SELECT 'open FROM RDB$DATABASE;", "SELECT 1 /* open;",
                             "SELECT \"open FROM RDB$DATABASE;"}) {
    // Adds the script to any failure message in this pass of the loop; the three cases share the
    // same checks.
    SCOPED_TRACE(script);
    try {
      db::splitScript(script);
      // Records the failure without leaving the test, so the remaining scripts are still tried;
      // FAIL would return at once.
      ADD_FAILURE() << "split";
    } catch (const db::Error& e) {
      // The three scripts leave a text, a comment and a quoted name open, and the error has to
      // name the line.
      EXPECT_NE(std::string(e.what()).find("open (line 1)"), std::string::npos) << e.what();
    }
  }
}

TEST(Script, RunsProceduresAndReportsTheFailingLine) {
  testsupport::TestDatabase database;
  // The procedure body holds semicolons, one of them in a comment, so it arrives whole only if SET
  // TERM is obeyed. The INSERT comes after the terminator is set back.
  db::runScript(database.attachment(),
                "CREATE TABLE A (X INTEGER);\n"
                "SET TERM ^ ;\n"
                "CREATE PROCEDURE TWICE (V INTEGER) RETURNS (R INTEGER) AS\n"
                "BEGIN\n"
                "  R = V * 2; -- a comment; inside\n"
                "  SUSPEND;\n"
                "END^\n"
                "SET TERM ; ^\n"
                "INSERT INTO A (X) VALUES (21);\n");
  db::Transaction tx{database.attachment(), db::Tpb::read()};
  db::Statement twice{tx, "SELECT R FROM A, TWICE(A.X)"};
  // A holds the single value 21 and the procedure doubles it, so the join gives one row with 42.
  EXPECT_EQ(twice.one(tx)[0].asInt(), 42);
  // Ends the read transaction before the second script; the same object is started again further
  // down.
  tx.commit();

  try {
    // The third argument is the name used in error messages; the SQL itself comes from the string.
    db::runScript(database.attachment(),
                  "INSERT INTO A (X) VALUES (1);\n\nINSERT INTO NOPE VALUES (1);", "020-test.sql");
    FAIL() << "ran";
  } catch (const db::Error& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("Table unknown\nNOPE"), std::string::npos) << text;
    EXPECT_NE(text.find("In 020-test.sql at line 3"), std::string::npos) << text;
    EXPECT_EQ(e.sql(), "INSERT INTO NOPE VALUES (1)");
  }
  // Each statement was committed on its own: the one before the failure stays.
  tx.start();
  db::Statement count{tx, "SELECT COUNT(*) FROM A"};
  // The rows are 21 from the first script and 1 from the second.
  EXPECT_EQ(count.one(tx)[0].asInt(), 2);
}

TEST(Script, ApplySchemaRunsTheFilesInNameOrder) {
  const auto folder =
      testsupport::TestDatabase::templatePath().parent_path() /
      ("schema-order-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Clears what an earlier run may have left, since an extra file in the folder could be run along
  // with these.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // 010 needs the table of 005: name order, not the order of creation, must decide.
  std::ofstream(folder / "010-second.sql") << "INSERT INTO A (X) VALUES (10);";
  // Each stream is a temporary that is flushed and closed at the end of its line, so the files are
  // complete before applySchema reads them.
  std::ofstream(folder / "005-first.sql") << "CREATE TABLE A (X INTEGER);";
  // Not valid SQL, so the run would fail if files other than the .sql ones were executed.
  std::ofstream(folder / "notes.txt") << "not SQL;";
  testsupport::TestDatabase database;
  db::applySchema(database.attachment(), folder);
  std::filesystem::remove_all(folder);
  db::Transaction tx{database.attachment(), db::Tpb::read()};
  db::Statement select{tx, "SELECT X FROM A"};
  // The single row shows that the table was created first and the INSERT ran once after it.
  EXPECT_EQ(select.one(tx)[0].asInt(), 10);
}

TEST(Script, ApplySchemaOnAMissingFolder) {
  testsupport::TestDatabase database;
  EXPECT_THROW(db::applySchema(database.attachment(), "/nonexistent/schema"), db::Error);
}

}  // namespace
