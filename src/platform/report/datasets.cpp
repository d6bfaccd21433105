/*
 * Forwards a report's cursor calls to a dataset and counts the rows itself, so recNo() holds only
 * while the cursor moves through first() and next() here.
 */
#include "platform/report/datasets.h"

#include <stdexcept>

#include "platform/dataset/dataset.h"

namespace report {

void DbDataSet::first() {
  dataSet_.first();
  recNo_ = 0;
}

void DbDataSet::next() {
  dataSet_.next();
  ++recNo_;
}

bool DbDataSet::eof() const {
  return dataSet_.eof();
}

var::Variant DbDataSet::value(std::string_view field) const {
  return dataSet_.value(field);
}

var::Variant UserDataSet::value(std::string_view field) const {
  if (!onGetValue_) {
    throw std::runtime_error("Field '" + std::string(field) + "' not found");
  }
  return onGetValue_(field, recNo_);
}

}  // namespace report
