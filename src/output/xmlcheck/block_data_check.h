// The check of the block dataset before the federal XML files are written: every row of the
// blocks Z, S, U, N, O and L is tested for the fields its block and the registry kind require
// (required_fields.h), and each missing field becomes a numbered line under its block's header;
// optionally the rows are searched for persons that carry two patient ids. The XML module
// forwards its CheckBlockData and CheckDupPrsId here and shares its progress counters.
//
//   TXMLCounters counters;                  // the XML module's TotalCount and ProcessedCount
//   TBlockDataCheck check{counters};
//   check.SetReeKind(5);
//   StringList messages;
//   if (!check.CheckBlockData(block, messages, false)) ... // messages say what is missing
//
// A value that a block does not carry in the federal layout is read from the row of the case
// that does: an S row's USL_OK, FOR_POM, NPR_MO and NPR_DATE from the case's Z row (same
// IDCASE), a Z row's DS_ONK and ONK_SL from the case's first S row, an N row's DS_ONK from the
// S row of its SL_ID; a row's own value, when it has one, comes first.
//
// CheckBlockData never throws: a failure inside it (a missing column, the duplicate search
// failing) is shown in an error box and gives false. The block dataset is only read (through
// clones); CheckDupPrsId leaves the dataset it is given on its first row.
#pragma once

#include <functional>
#include <string>

#include "data/string_list.h"
#include "platform/dataset/memory_dataset.h"

// The progress values of the XML module: the position and the maximum that the result module's
// timer shows (Z rows examined of all Z rows, while the check runs).
struct TXMLCounters {
  int TotalCount = 0;
  int ProcessedCount = 0;
};

class TBlockDataCheck {
 public:
  explicit TBlockDataCheck(TXMLCounters& counters);

  void SetReeKind(int reeKind) { ReeKind = reeKind; }

  // Clears `messages` and fills them: per block "Блок: 'Z'" (or "Блок: 'Z' - OK!" when
  // nothing is missing) with the block's numbered lines below it, then, with `checkDupPrs`,
  // the list of persons with two patient ids. True when nothing is missing and no duplicate
  // was found.
  bool CheckBlockData(const ds::MemDataSet& blockDataSet, StringList& messages, bool checkDupPrs);

  // Appends the persons (by person key) that carry more than one distinct ID_PAC in the rows
  // of `dataSet`, after an empty line and "Список дубликатов кодов пациента". False with
  // LastError when the rows cannot be read; the dataset is left on its first row.
  bool CheckDupPrsId(ds::MemDataSet& dataSet, StringList& messages);

  int ReeKind = 0;
  std::string LastError;
  // Lets the interface breathe (the progress window, "Отмена" of other windows): after the Z
  // rows are counted and after every Z row. By default ui::frontEnd().processEvents().
  std::function<void()> ProcessMessages;

 private:
  TXMLCounters& counters_;
};

namespace xmlcheck {

// The key under which rows are one person of the L file: "FAM IM OT,W,DR / FAM_P IM_P OT_P,
// W_P,DR_P / NOVOR" of the current row, each value as text and upper-cased (NOVOR as it
// stands), a null or 0 W_P as empty. Throws ds::DataSetError for a missing column.
std::string GetPersonKey(const ds::DataSet& row);

}  // namespace xmlcheck
