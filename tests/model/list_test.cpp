// Lists of entities: loading from the database, from either kind of dataset and from XML,
// writing XML, saving all with counters, deleting all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <unistd.h>

#include "common/exceptions.h"
#include "data/dtmdobj.h"
#include "data/string_list.h"
#include "model/xml_form.h"
#include "test_entities.h"

namespace modeltest {
namespace {

namespace fs = std::filesystem;
using var::Date;
using var::Decimal;
using var::Variant;

class ListTest : public ModelTest {
 protected:
  // The rows cover what a load or an XML file could spoil: characters that XML must escape, a
  // letter outside the basic Cyrillic range, Null columns in row 2 and a negative amount below one
  // in row 3.
  void fillTable() {
    execute(
        {"INSERT INTO TOBJ (ID, NAME, NOTE, DT, AMOUNT) VALUES "
         "(1, 'Иванов', 'Ёж & \"кот\" <1>', '01.02.1980', 12.34)",
         "INSERT INTO TOBJ (ID, NAME) VALUES (2, 'Петров')",
         "INSERT INTO TOBJ (ID, NAME, DT, AMOUNT) VALUES (3, 'Сидоров', '31.12.2020', -0.05)"});
  }
  // The three rows of fillTable, as their entities hold them.
  static void expectThreeRows(const TTestObjLst& list) {
    // A fatal assertion ends only this helper, not the test that called it; it is here to keep the
    // lines below from reaching for items that do not exist.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0)->ID(), 1);
    EXPECT_EQ(list.Item(0)->Name, "Иванов");
    EXPECT_EQ(list.Item(0)->Note, Variant("Ёж & \"кот\" <1>"));
    EXPECT_EQ(list.Item(0)->Dt, Variant(Date::fromYmd(1980, 2, 1)));
    // A decimal is held as units and scale: 1234 with scale 2 is 12.34, and -5 with scale 2
    // further down is -0.05.
    EXPECT_EQ(list.Item(0)->Amount, Variant(Decimal{1234, 2}));
    EXPECT_EQ(list.Item(1)->Name, "Петров");
    EXPECT_TRUE(list.Item(1)->Note.isNull());
    EXPECT_TRUE(list.Item(1)->Dt.isNull());
    EXPECT_TRUE(list.Item(1)->Amount.isNull());
    EXPECT_EQ(list.Item(2)->Dt, Variant(Date::fromYmd(2020, 12, 31)));
    EXPECT_EQ(list.Item(2)->Amount, Variant(Decimal{-5, 2}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Item(i)->XMLTag(), "TestObj");
  }
};

TEST_F(ListTest, LoadAllLoadsEveryItemOfTheOwner) {
  fillTable();
  TTestObjLst list{&dtMdObj()};
  list.AddNew(&dtMdObj());  // replaced: the load starts from an empty list
  ASSERT_TRUE(list.LoadAll()) << list.ErrorMsg();
  expectThreeRows(list);
  // Index 3 is one past the last of three items; GetItem answers null on either side of the range.
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
}

// LoadAll first makes the items and then loads them one by one. That is why the third item exists
// after the failure at the second, but with an empty name.
TEST_F(ListTest, LoadAllStopsAtTheFirstItemThatFails) {
  fillTable();
  execute({"UPDATE TOBJ SET NAME = 'СБОЙ' WHERE ID = 2"});
  TTestObjLst list{&dtMdObj()};
  EXPECT_FALSE(list.LoadAll());
  EXPECT_EQ(list.ErrorMsg(), "Объект 2 не читается");
  EXPECT_EQ(list.Item(2)->Name, "");  // not reached
}

// The base class is used directly, with only a function that makes items. Both ways of loading
// must then fail with a text of their own, and the parent and the work date must have their
// defaults.
TEST_F(ListTest, BaseListHasNeitherItemsNorDataset) {
  TObjModelLst list{CreateObjModel<TTestObj>, &dtMdObj()};
  EXPECT_FALSE(list.LoadAll());
  EXPECT_EQ(list.ErrorMsg(), "Список объектов не создан!");
  EXPECT_FALSE(list.LoadFromDataSet());
  EXPECT_EQ(list.ErrorMsg(), "НД объектов не создан!");
  EXPECT_EQ(list.ParentID(), -1);
  EXPECT_EQ(list.WorkDate(), Date::today());
}

// One body, two kinds of dataset: the database query and the in-memory dataset.
enum class Source { Query, Memory };
// GoogleTest finds this overload by argument lookup and prints the name in its messages in place
// of the raw value.
void PrintTo(Source s, std::ostream* os) {
  *os << (s == Source::Query ? "Query" : "Memory");
}

class LoadFromDataSetTest : public ListTest, public testing::WithParamInterface<Source> {
 protected:
  // The columns have the names of the TOBJ columns, so the same entity code can read a row from
  // either source.
  ds::MemDataSet memory_{{{"ID", ds::FieldType::Integer},
                          {"NAME", ds::FieldType::String, 40},
                          {"NOTE", ds::FieldType::String, 200},
                          {"DT", ds::FieldType::Date},
                          {"AMOUNT", ds::FieldType::Decimal, 2}}};
  void prepare(TTestObjLst& list) {
    if (GetParam() == Source::Query) {
      fillTable();
      return;
    }
    // The values come in mixed forms, a date and an amount as text here and as a date and a double
    // in the third record, yet both must read back like the database row. The columns left out of
    // the second record must read as Null.
    memory_.appendRecord({1, "Иванов", "Ёж & \"кот\" <1>", "01.02.1980", "12.34"});
    memory_.appendRecord({2, "Петров"});
    memory_.appendRecord({3, "Сидоров", Variant{}, Date::fromYmd(2020, 12, 31), -0.05});
    list.MemSource = &memory_;
  }
  // The two datasets are of different classes, so one branch is cast to the common base; without
  // that the conditional expression would have no common type.
  ds::DataSet& source(TTestObjLst& list) {
    return GetParam() == Source::Query ? static_cast<ds::DataSet&>(*list.Query()) : memory_;
  }
};

// The load closes the dataset when it is done, and the second call shows that it can be opened and
// read again from the first row.
TEST_P(LoadFromDataSetTest, OneItemPerRowAndTheDatasetClosed) {
  TTestObjLst list{&dtMdObj()};
  prepare(list);
  ASSERT_TRUE(list.LoadFromDataSet()) << list.ErrorMsg();
  expectThreeRows(list);
  EXPECT_FALSE(source(list).active());
  ASSERT_TRUE(list.LoadFromDataSet()) << list.ErrorMsg();  // again: replaced, not appended
  EXPECT_EQ(list.Count(), 3);
}

TEST_P(LoadFromDataSetTest, ARowThatDoesNotLoadStopsTheLoad) {
  TTestObjLst list{&dtMdObj()};
  prepare(list);
  if (GetParam() == Source::Query) {
    execute({"INSERT INTO TOBJ (ID, NAME) VALUES (4, 'СБОЙ')",
             "INSERT INTO TOBJ (ID, NAME) VALUES (5, 'Последний')"});
  } else {
    memory_.appendRecord({4, "СБОЙ"});
    memory_.appendRecord({5, "Последний"});
  }
  EXPECT_FALSE(list.LoadFromDataSet());
  // The item of the failing row stays in the list: three good rows and the failed one make 4.
  // After a failure Count() is therefore not the number of items loaded.
  EXPECT_EQ(list.Count(), 4);  // the fifth row is not reached
  EXPECT_EQ(list.ErrorMsg(), "Строка 4 не читается");
  // The dataset is closed on the failure path as well, so a failed load does not leave it open.
  EXPECT_FALSE(source(list).active());
}

INSTANTIATE_TEST_SUITE_P(Sources, LoadFromDataSetTest,
                         testing::Values(Source::Query, Source::Memory), [](const auto& info) {
                           // This text becomes part of the test's name, where GoogleTest accepts
                           // only letters, digits and underscores.
                           return std::string(info.param == Source::Query ? "Query" : "Memory");
                         });

// ---------------------------------------------------------------------------------------------
// XML.

std::string readBytes(const fs::path& file) {
  // Opened as binary so that line ends are not translated; the round trip below compares the file
  // byte by byte.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ListTest, XmlRoundTripKeepsTextsNullsDatesAndNumbers) {
  fillTable();
  TTestObjLst list{&dtMdObj()};
  ASSERT_TRUE(list.LoadFromDataSet()) << list.ErrorMsg();
  // IDMin is not a column of the table. A value set by hand shows that it travels through the file
  // with the list.
  list.SetIDMin(-17);

  xml::Document doc = xml::newDocument(list.ListXMLTag());
  ASSERT_TRUE(list.SaveToXML(xml::root(doc))) << list.ErrorMsg();
  fs::path file =
      fs::temp_directory_path() / ("reestr-model-" + std::to_string(::getpid()) + "-roundtrip.xml");
  xml::saveDocument(doc, file);
  std::string bytes = readBytes(file);

  // The second list never reads the table, so whatever it holds afterwards can only have come from
  // the file.
  TTestObjLst back{&dtMdObj()};
  xml::Document read = xml::loadDocument(file);
  ASSERT_TRUE(back.LoadFromXML(xml::root(read))) << back.ErrorMsg();
  fs::remove(file);
  EXPECT_EQ(back.IDMin(), -17);
  expectThreeRows(back);

  // The file: "ID_MIN" first, a Null value has no element, dates in the short date format.
  xml::Document written = xml::parseDocument(bytes);
  xmlNode* root = xml::root(written);
  std::vector<xmlNode*> children = xml::elements(root);
  // One ID_MIN element and three items. The items therefore start at index 1, and children[2] is
  // the second row.
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(xml::nodeName(children[0]), "ID_MIN");
  EXPECT_EQ(xml::nodeText(children[0]), "-17");
  EXPECT_EQ(xml::elements(children[2]).size(), 2u);  // Петров: ID and NAME only
  EXPECT_EQ(xml::nodeText(xml::findElement(children[3], "DT")), "31.12.2020");
  EXPECT_EQ(xml::nodeText(xml::findElement(children[3], "AMOUNT")), "-0.05");

  // Written again from the list read back, the file is the same to the byte.
  xml::Document again = xml::newDocument(back.ListXMLTag());
  ASSERT_TRUE(back.SaveToXML(xml::root(again))) << back.ErrorMsg();
  // Equal bytes show that nothing was lost or reformatted on the way, including in fields that the
  // checks above do not look at.
  EXPECT_EQ(xml::documentBytes(again), bytes);
}

// Unlike a load from a dataset, a load from XML keeps the items already in the list: one added by
// hand and one from the document make 2. The Other element makes no item although it has a NAME.
TEST_F(ListTest, XmlLoadAppendsIgnoresStrangersAndKeepsIDMinWithoutIt) {
  TTestObjLst list{&dtMdObj()};
  list.SetIDMin(5);
  list.AddNew(&dtMdObj());
  xml::Document doc = xml::parseDocument(
      "<TestObjLst><Other><NAME>x</NAME></Other><TestObj><ID>8</ID><NAME>Ёлкин</NAME></TestObj>"
      "</TestObjLst>");
  ASSERT_TRUE(list.LoadFromXML(xml::root(doc))) << list.ErrorMsg();
  EXPECT_EQ(list.IDMin(), 5);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(1)->ID(), 8);
  EXPECT_EQ(list.Item(1)->Name, "Ёлкин");
}

// The root is called L in both documents, and the items under it are still read, so the load does
// not depend on the root's name.
TEST_F(ListTest, XmlLoadStopsAtABadIDMinOrItem) {
  TTestObjLst list{&dtMdObj()};
  xml::Document badIdMin = xml::parseDocument("<L><ID_MIN>abc</ID_MIN><TestObj/></L>");
  EXPECT_FALSE(list.LoadFromXML(xml::root(badIdMin)));
  EXPECT_NE(list.ErrorMsg().find("abc"), std::string::npos) << list.ErrorMsg();
  // ID_MIN is read before the items, so a bad value stops the load before the first item is made.
  EXPECT_EQ(list.Count(), 0);

  // February has no 31st day, so the date of the first item cannot be converted. That item stays
  // in the list, and the second is not reached.
  xml::Document badItem = xml::parseDocument(
      "<L><TestObj><ID>1</ID><DT>31.02.2020</DT></TestObj><TestObj><ID>2</ID></TestObj></L>");
  EXPECT_FALSE(list.LoadFromXML(xml::root(badItem)));
  EXPECT_NE(list.ErrorMsg().find("TestObj 1: "), std::string::npos) << list.ErrorMsg();
  EXPECT_EQ(list.Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Saving and deleting all.

TEST_F(ListTest, SaveAllCountsInsertedAndUpdatedAndTheCountersKeepGrowing) {
  execute({"INSERT INTO TOBJ (ID, NAME) VALUES (1, 'Иванов')"});
  TTestObjLst list{&dtMdObj()};
  const char* names[] = {"Иванов", "Петров", "Сидоров"};
  for (const char* name : names) {
    // AddNew returns the index of the new item, which Item() turns into the entity to fill.
    list.Item(list.AddNew(&dtMdObj()))->Name = name;
  }
  list.Item(0)->SetID(1);  // the existing record: found, then written over in state 2
  list.Item(0)->Note = "новое";
  StringList log;
  ASSERT_TRUE(list.SaveAll(&log)) << list.ErrorMsg();
  EXPECT_EQ(list.InsertedCount(), 2);
  EXPECT_EQ(list.UpdatedCount(), 1);
  EXPECT_EQ(scalar("SELECT NOTE FROM TOBJ WHERE ID = 1").text(), "новое");
  // One log line for each saved item, whether it was inserted or updated.
  EXPECT_EQ(log.size(), 3u);

  // Every record exists now: loaded afresh, all of them count as updated, on top of before.
  TTestObjLst again{&dtMdObj()};
  ASSERT_TRUE(again.LoadFromDataSet());
  ASSERT_TRUE(again.SaveAll(nullptr)) << again.ErrorMsg();
  ASSERT_TRUE(again.SaveAll(nullptr)) << again.ErrorMsg();
  EXPECT_EQ(again.InsertedCount(), 0);
  // The counters are not reset between calls: two saves of three existing records give 6. A caller
  // who wants the numbers of one save has to take the difference or use a new list.
  EXPECT_EQ(again.UpdatedCount(), 6);
  EXPECT_EQ(rows().size(), 3u);
}

TEST_F(ListTest, SaveAllStopsAtTheFirstFailureAndReportsARejection) {
  TTestObjLst list{&dtMdObj()};
  for (const char* name : {"Иванов", "Петров", "Сидоров"})
    list.Item(list.AddNew(&dtMdObj()))->Name = name;
  list.Item(1)->ValidateCode = TCheckResult::NotFound;  // an EUserException inside
  list.Item(1)->ValidateMsg = "Не указано наименование";
  EXPECT_FALSE(list.SaveAll(nullptr));
  EXPECT_EQ(list.ErrorMsg(), "Не указано наименование");
  EXPECT_EQ(list.InsertedCount(), 1);
  // The first item was saved before the second was rejected, and it stays in the table: SaveAll
  // does not undo earlier items when a later one fails.
  EXPECT_EQ(rows().size(), 1u);
}

// The items fail in two ways: the second is rejected before anything is written, the
// fourth-from-last step of the third comes after its insert, which is undone and so not counted.
// Their messages are collected in the order of the items, separated by a line break.
TEST_F(ListTest, SaveAllInsertFirstGoesOnAfterAFailedItemAndReportsIt) {
  TTestObjLst list{&dtMdObj()};
  for (const char* name : {"Иванов", "Петров", "Сидоров", "Кузнецов"})
    list.Item(list.AddNew(&dtMdObj()))->Name = name;
  list.Item(1)->ValidateCode = TCheckResult::Error;  // Save answers False
  list.Item(1)->ValidateMsg = "Петров не проверен";
  list.Item(2)->BadAfterSave = true;  // Save answers False after its insert was rolled back
  EXPECT_FALSE(list.SaveAllInsertFirst(nullptr));
  EXPECT_EQ(list.InsertedCount(), 2);
  EXPECT_EQ(list.UpdatedCount(), 0);
  // A find result of 0 means that the message begins with this text.
  EXPECT_EQ(list.ErrorMsg().find("Петров не проверен\r\nError: "), 0u) << list.ErrorMsg();
  EXPECT_NE(list.ErrorMsg().find("TOBJ_MISSING"), std::string::npos) << list.ErrorMsg();
  auto saved = rows();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].second, "Иванов");
  EXPECT_EQ(saved[1].second, "Кузнецов");  // after the failed items
  // State 3 is the insert state. The list puts its items into it, and they keep it afterwards, the
  // failed ones included.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Item(i)->DataSetState(), 3);
}

// A duplicate is treated more strictly than a failed save: it ends the whole run. The message
// quotes the query that found the existing record, here with the name Петров.
TEST_F(ListTest, SaveAllInsertFirstStopsAtADuplicate) {
  execute({"INSERT INTO TOBJ (ID, NAME) VALUES (1, 'Петров')"});
  TTestObjLst list{&dtMdObj()};
  for (const char* name : {"Иванов", "Петров", "Сидоров"})
    list.Item(list.AddNew(&dtMdObj()))->Name = name;
  EXPECT_FALSE(list.SaveAllInsertFirst(nullptr));
  EXPECT_EQ(list.ErrorMsg().find("Запись с введенным ключом уже существует! (SELECT ID FROM TOBJ "
                                 "WHERE NAME = 'Петров')"),
            0u)
      << list.ErrorMsg();
  EXPECT_EQ(list.InsertedCount(), 1);
  // The row that was there before and Иванов, saved ahead of the duplicate, make 2.
  EXPECT_EQ(rows().size(), 2u);  // Сидоров not reached
}

TEST_F(ListTest, DeleteAllGoesFromTheLastAndStopsAtADependent) {
  fillTable();
  execute({"INSERT INTO TOBJ_DEP (OBJ_ID) VALUES (2)"});
  TTestObjLst list{&dtMdObj()};
  ASSERT_TRUE(list.LoadFromDataSet());
  db::Transaction& tx = dtMdObj().WriteTransaction();
  tx.start();  // DeleteAll works in the caller's transaction
  EXPECT_FALSE(list.DeleteAll());
  EXPECT_EQ(list.ErrorMsg().find("Существуют зависимые объекты в таблицах:\rСсылки (TOBJ_DEP)"),
            0u);
  // The entities stay in the list even where their rows were deleted, so Count() says nothing
  // about what is left in the table.
  EXPECT_EQ(list.Count(), 3);
  // The rows are read through the caller's transaction, because a delete that is not yet committed
  // is visible only there. The rollback below then brings row 3 back.
  EXPECT_EQ(rows(&tx).size(), 2u);  // 3 went, 2 stopped it, 1 was not reached
  EXPECT_EQ(rows(&tx)[1].first, 2);
  tx.rollback();
}

}  // namespace
}  // namespace modeltest
