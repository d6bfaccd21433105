// Block dataset rows filled by hand, as the record builder lays them out: a row is its block
// letter and the columns it carries by name; every other column stays Null.
//
//   ds::MemDataSet blocks = BlockDataSet();
//   AddBlock(blocks, 'Z', {{"IDCASE", 1}, {"FAM", "Иванов"}});
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "output/datasets/ree_datasets.h"
#include "platform/dataset/memory_dataset.h"

namespace blockrows {

using Value = std::pair<const char*, var::Variant>;
using Values = std::vector<Value>;

inline ds::MemDataSet BlockDataSet() {
  ds::MemDataSet blocks;
  std::string error;
  if (!DefineBlockFields(blocks, error)) ADD_FAILURE() << error;
  return blocks;
}

// Later values of one column win, so that a case can start from common values and change some.
inline void AddBlock(ds::MemDataSet& blocks, char block, const Values& values,
                     const Values& more = {}) {
  blocks.append();
  blocks.setValue("BLOCK_CD", std::string(1, block));
  for (const auto& [name, value] : values) blocks.setValue(name, value);
  for (const auto& [name, value] : more) blocks.setValue(name, value);
  blocks.post();
}

inline var::Decimal Money(std::int64_t kopecks) {
  return var::Decimal{kopecks, 2};
}

}  // namespace blockrows
