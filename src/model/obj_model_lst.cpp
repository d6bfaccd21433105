/*
 * Fills a list with entities and drives each of them through its own load, save and delete calls.
 * Loading takes one of three routes: FillList creates keyed items that are then loaded one by one,
 * GetDataSet supplies rows that each become an item, or the child elements of an XML node do.
 * Saving tries an item once and, when it reports that nothing was inserted, switches its state and
 * saves it again as an update. Exceptions raised by items and queries inside these loops end as
 * text in FErrorMsg with a False result.
 */
#include "model/obj_model_lst.h"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>

#include "common/exceptions.h"
#include "data/dtmdobj.h"
#include "model/xml_form.h"
#include "platform/dataset/dataset.h"

TObjModelLst::TObjModelLst(TObjModelClass itemClass, TDtMdObj* dtMdObj)
    : FItemClass(itemClass), FWorkDate(var::Date::today()), FDtMdObj(dtMdObj) {
  // Without a database object the list has no query set and FQuery stays null, so code that opens
  // a query has to test for that. FQuery points into FDtMdQry and is valid only while that lives.
  if (FDtMdObj) {
    FDtMdQry = std::make_unique<TDtMdQry>(*FDtMdObj);
    FQuery = &FDtMdQry->QryRd1();
  }
}

// The own query set goes first (it is declared after the items), then the items.
TObjModelLst::~TObjModelLst() = default;

void TObjModelLst::Clear() {
  FItems.clear();
}

bool TObjModelLst::FillList() {
  FErrorMsg = "Список объектов не создан!";
  return false;
}

ds::DataSet* TObjModelLst::GetDataSet() {
  FErrorMsg = "НД объектов не создан!";
  return nullptr;
}

// The item works on the object passed in, which need not be the list's own. Items are held by
// pointer, so one obtained through GetItem stays valid when later additions make the vector grow.
int TObjModelLst::AddNew(TDtMdObj* dtMdObj) {
  if (!FItemClass) throw std::logic_error("TObjModelLst: класс элементов списка не указан");
  std::unique_ptr<TObjModel> item = FItemClass(dtMdObj);
  if (!FItemXMLTag.empty()) item->SetXMLTag(FItemXMLTag);
  FItems.push_back(std::move(item));
  return Count() - 1;
}

TObjModel* TObjModelLst::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

bool TObjModelLst::LoadAll() {
  Clear();
  FErrorMsg.clear();
  try {
    // The message is cleared before this call, because FillList reports its failure through the
    // same field. Items created before a failure stay in the list.
    if (!FillList()) return false;  // with the text FillList left
    for (const auto& item : FItems) {
      if (!item->Load()) {
        FErrorMsg = item->ErrorMsg();
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

bool TObjModelLst::LoadFromDataSet() {
  Clear();
  FErrorMsg.clear();
  // Declared outside the try block so that the close at the end is reached after normal reading, a
  // failed item or an exception.
  ds::DataSet* dataSet = nullptr;
  bool ok = true;
  try {
    dataSet = GetDataSet();
    if (!dataSet) return false;  // with the text GetDataSet left
    for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
      TObjModel* item = GetItem(AddNew(FDtMdObj));
      item->Init();
      if (!item->LoadFromDataSet(*dataSet)) {
        FErrorMsg = item->ErrorMsg();
        ok = false;
        break;
      }
    }
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    ok = false;
  }
  if (dataSet) dataSet->close();
  return ok;
}

// Does not clear the list first: the items read are appended to those already there. Elements with
// other names are passed over, and with no item tag set no items are made.
bool TObjModelLst::LoadFromXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    for (xmlNode* child : xml::elements(node)) {
      std::string name = xml::nodeName(child);
      if (name == "ID_MIN") {
        std::int64_t value = var::Variant(xml::nodeText(child)).asInt();
        // The value is read as 64 bits and checked before narrowing: 3000000000 is above
        // 2147483647 and is refused, where a plain cast would store -1294967296.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
          throw std::out_of_range(fmt::format("ID_MIN: {} вне диапазона", value));
        FIDMin = static_cast<int>(value);
      } else if (!FItemXMLTag.empty() && name == FItemXMLTag) {
        TObjModel* item = GetItem(AddNew(FDtMdObj));
        item->Init();
        if (!item->LoadFromXML(child)) {
          FErrorMsg = item->ErrorMsg();
          return false;
        }
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

bool TObjModelLst::SaveToXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    xml::addValue(node, "ID_MIN", FIDMin);
    for (const auto& item : FItems) {
      if (!item->SaveToXML(node)) {
        FErrorMsg = item->ErrorMsg();
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Stops at the first failing item; those before it have already been saved and counted. The
// counters are not reset here, so they add up over repeated calls.
bool TObjModelLst::SaveAll(StringList* log) {
  FErrorMsg.clear();
  try {
    for (const auto& item : FItems) {
      if (!item->Save(log)) {
        FErrorMsg = item->ErrorMsg();
        return false;
      }
      if (item->Inserted()) {
        ++FInsertedCount;
        continue;
      }
      // The record existed: write the item over it.
      item->SetDataSetState(2);
      if (!item->Save(log)) {
        FErrorMsg = item->ErrorMsg();
        return false;
      }
      ++FUpdatedCount;
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Unlike SaveAll, it puts each item into state 3 before the first attempt, whatever state it had.
bool TObjModelLst::SaveAllInsertFirst(StringList* log) {
  FErrorMsg.clear();
  // An item that fails is not skipped silently: the others are still saved, and the result is
  // False with every failed item's text.
  auto failed = [this](const TObjModel& item) {
    // The separator goes only between texts: failures "A" and "B" give "A\r\nB".
    if (!FErrorMsg.empty()) FErrorMsg += "\r\n";
    FErrorMsg += item.ErrorMsg();
  };
  bool ok = true;
  try {
    for (const auto& item : FItems) {
      item->SetDataSetState(3);
      if (!item->Save(log)) {
        failed(*item);
        ok = false;
        continue;
      }
      if (item->Inserted()) {
        ++FInsertedCount;
        continue;
      }
      item->SetDataSetState(2);
      if (item->Save(log)) {
        ++FUpdatedCount;
      } else {
        failed(*item);
        ok = false;
      }
    }
    return ok;
  } catch (const std::exception& e) {
    // A raised failure (the duplicate of an insert) ends the loop.
    if (!FErrorMsg.empty()) FErrorMsg += "\r\n";
    FErrorMsg += e.what();
    return false;
  }
}

// Goes from the last item to the first and stops at a failure. With three items and a failure at
// index 1, item 2 has been deleted and item 0 is not attempted. The objects themselves stay in the
// list.
bool TObjModelLst::DeleteAll() {
  FErrorMsg.clear();
  try {
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
      if (!(*it)->DoDelete()) {
        FErrorMsg = (*it)->ErrorMsg();
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}
