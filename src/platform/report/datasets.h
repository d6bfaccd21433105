// The datasets a report reads: the report's side of a dataset, a cursor with values by field
// name. The caller feeds them to a report under the names its template uses.
//
//   report::DbDataSet ree(registryDataSet);          // an open ds::DataSet
//   report.addDataset("frxDBDSRee", ree);
//
//   report::UserDataSet lines(static_cast<int>(list.size()));  // rows given by a count
//   report.addDataset("frxUserDataSet", lines);     // values through the value event, by recNo()
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/variant/variant.h"

namespace ds {
class DataSet;
}

namespace report {

class ReportDataSet {
 public:
  virtual ~ReportDataSet() = default;
  virtual void first() = 0;
  virtual void next() = 0;
  virtual bool eof() const = 0;
  // The number of the current row, from 0.
  virtual int recNo() const = 0;
  // The field of the current row; throws std::runtime_error when there is no such field.
  virtual var::Variant value(std::string_view field) const = 0;
};

// A dataset of the module (an in-memory or a query dataset) as a report dataset. The dataset
// must be open and outlive this object; the report moves its cursor.
class DbDataSet : public ReportDataSet {
 public:
  explicit DbDataSet(ds::DataSet& dataSet) : dataSet_(dataSet) {}
  void first() override;
  void next() override;
  bool eof() const override;
  int recNo() const override { return recNo_; }
  var::Variant value(std::string_view field) const override;

 private:
  ds::DataSet& dataSet_;
  int recNo_ = 0;
};

// A dataset of `count` rows and no data of its own: the report's value event (or `onGetValue`
// for its fields) answers by recNo().
class UserDataSet : public ReportDataSet {
 public:
  using GetValue = std::function<var::Variant(std::string_view field, int recNo)>;
  explicit UserDataSet(int count = 0, GetValue onGetValue = {})
      : count_(count), onGetValue_(std::move(onGetValue)) {}
  void setRangeEndCount(int count) { count_ = count; }
  int rangeEndCount() const { return count_; }
  void first() override { recNo_ = 0; }
  void next() override { ++recNo_; }
  bool eof() const override { return recNo_ >= count_; }
  int recNo() const override { return recNo_; }
  // Through onGetValue; without one, every field is unknown.
  var::Variant value(std::string_view field) const override;

 private:
  int count_;
  GetValue onGetValue_;
  int recNo_ = 0;
};

}  // namespace report
