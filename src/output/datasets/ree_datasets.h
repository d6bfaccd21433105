// The two in-memory tables that every output of the chosen accounts passes through: the
// registry dataset (one row per registry line of the accounts, loaded and then corrected) and
// the block dataset (one row per block of an exchange record, its columns named after the
// elements of the exchange format). Their columns, in order, with type and size, are tables
// of notation codes in ree_datasets.cpp:
//
//   S<n>  text of at most n characters     SI  16-bit integer    I  32-bit    LI  64-bit
//   N.<s> exact decimal with s decimals    F   double            D  date      DT  date and time
//
// A column declared SI that holds an identifier or a code (its name ends in _ID or _CD or
// carries _ID_ or _CD_) is held in 32 bits: keys above 32767 must neither wrap nor fail.
//
//   ds::MemDataSet rows;
//   std::string error;
//   if (!DefineReeFields(rows, error)) fail(error);   // 209 columns, no rows, no index
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/memory_dataset.h"

struct LayoutColumn {
  const char* name;
  const char* type;  // notation code, above
};

// The registry dataset's 209 columns and the block dataset's 189, in order.
std::span<const LayoutColumn> ReeLayout();
std::span<const LayoutColumn> BlockLayout();

// The field a column is held in; throws ds::DataSetError on a code outside the notation.
ds::FieldDef LayoutField(const LayoutColumn& column);
std::vector<ds::FieldDef> LayoutFields(std::span<const LayoutColumn> columns);

// Give the dataset the layout and create it empty, discarding earlier rows, fields and index.
// True with `lastError` emptied, or False with the message in `lastError`.
bool DefineReeFields(ds::MemDataSet& dataSet, std::string& lastError);
bool DefineBlockFields(ds::MemDataSet& dataSet, std::string& lastError);

// The order of the registry dataset after its correction, and the case order its readers use.
inline constexpr std::string_view kReeSortIndexFields =
    "PRS_SURNAME;PRS_NAME;PRS_PATRONYMIC;PRS_DT_BITH";
inline constexpr std::string_view kReeCaseIndexFields = "REC_NMB";

// The index field list by which the rows of a block letter are found under their parent
// (Z rows: by case; "BLOCK_CD" alone, a prefix of it, ranges over all Z rows). Throws
// ds::DataSetError for a letter that is no block of the layout.
std::string_view BlockIndexFields(char blockCd);
