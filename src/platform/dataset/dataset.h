// The read side of every dataset of the module: a cursor over rows of named fields. A database
// query (through its adapter) and the in-memory dataset both satisfy it, so code that loads
// entities or copies rows reads either one the same way.
//
//   for (ds.first(); !ds.eof(); ds.next())
//     use(ds.value("PRS_CD").asInt(), ds.value("PRS_NAME").text());
//
// Field look-up by name ignores ASCII case, as the platform's field look-up did; `fieldName`
// gives the exact spelling for callers that must compare it exactly. Values are copies and stay
// valid after the cursor moves. Misuse (a closed dataset, an unknown field) throws DataSetError.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/variant/variant.h"

namespace ds {

class DataSetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataSet {
 public:
  virtual ~DataSet() = default;

  virtual bool active() const = 0;
  virtual int fieldCount() const = 0;
  virtual const std::string& fieldName(int index) const = 0;
  // The index of the field named `name` (ASCII case ignored); -1 when there is none.
  virtual int fieldIndex(std::string_view name) const = 0;

  // Moves to the first row; bof() is then true, and eof() too when there are no rows.
  virtual void first() = 0;
  // Moves to the next row; past the last one eof() becomes true.
  virtual void next() = 0;
  virtual bool bof() const = 0;
  virtual bool eof() const = 0;

  // The field of the current row; Null when there is no current row.
  virtual var::Variant value(int index) const = 0;

  // Ends the cursor; values can no longer be read until the dataset is opened again.
  virtual void close() = 0;

  // The field's value by name; throws DataSetError "Field 'NAME' not found".
  var::Variant value(std::string_view name) const;
  bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
  // No rows: meaningful right after opening or first(), like the platform's IsEmpty.
  bool isEmpty() const { return active() && bof() && eof(); }

 protected:
  // The checked index of `name` for value(name) and for writers of derived classes.
  int requireField(std::string_view name) const;
};

// ASCII case-insensitive equality of two field names.
bool sameFieldName(std::string_view a, std::string_view b);

}  // namespace ds
