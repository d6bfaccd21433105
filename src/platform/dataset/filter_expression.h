// The text form of a dataset filter, turned into a predicate once when the filter is set.
// Internal to the dataset; the grammar is described at MemDataSet::setFilter.
#pragma once

#include <string_view>

#include "platform/dataset/memory_dataset.h"

namespace ds {

// Throws DataSetError naming the expression and what is wrong in it.
MemDataSet::Filter parseFilter(const detail::Table& table, std::string_view expression);

}  // namespace ds
