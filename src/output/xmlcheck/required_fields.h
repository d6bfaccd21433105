// What the exchange format requires of the rows of the block dataset before the XML files are
// written: the fields every row of a block must carry (type 'О', обязательное) and the fields a
// row must carry under a condition on its own values (type 'У', условно обязательное), per
// block letter and registry kind (0, 4, 5 or 8, the account's output format).
//
//   TRequiredFields fields;
//   fields.Fill('S', 8);                  // the columns S rows of kind 8 require, in order
//   fields.Descr(0);                      // "№ записи в реестре случаев"
//   for (const TConditionalRule* rule : ConditionalRules('S', 0)) ...
//
// The tables are fixed; a letter outside Z, S, U, N, O and L has no fields and no rules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/string_list.h"
#include "platform/variant/variant.h"

// The description of one required field, carried by its line in the list of required fields.
class TFieldDescr : public ListObject {
 public:
  explicit TFieldDescr(std::string descr) : Descr(std::move(descr)) {}
  std::string Descr;
};

// The required fields of one block letter and kind: lines are the column names, each line's
// object its TFieldDescr. Refilled for each letter; clearing frees the descriptions.
class TRequiredFields {
 public:
  void ClearRequiredFields() { list_.clear(); }
  // Clears the list and fills it for the letter and kind, in the order the rows are tested.
  void Fill(char blockCd, int reeKind);
  void SetRequiredFieldsZ(int reeKind) { Fill('Z', reeKind); }
  void SetRequiredFieldsS(int reeKind) { Fill('S', reeKind); }
  void SetRequiredFieldsU(int reeKind) { Fill('U', reeKind); }
  void SetRequiredFieldsN(int reeKind) { Fill('N', reeKind); }
  void SetRequiredFieldsO(int reeKind) { Fill('O', reeKind); }
  void SetRequiredFieldsL(int reeKind) { Fill('L', reeKind); }

  std::size_t size() const { return list_.size(); }
  const std::string& Column(std::size_t index) const { return list_.text(index); }
  const std::string& Descr(std::size_t index) const;
  const StringList& List() const { return list_; }

 private:
  StringList list_;
};

// The values a conditional rule reads of the row under test: a null number reads as 0, a null
// text as "".
class TRuleRow {
 public:
  virtual ~TRuleRow() = default;
  virtual var::Variant Value(std::string_view column) const = 0;
  bool IsNull(std::string_view column) const { return Value(column).isNull(); }
  std::int64_t Num(std::string_view column) const;
  std::string Text(std::string_view column) const { return Value(column).text(); }
};

struct TConditionalRule {
  char block;
  const char* kinds;  // the kinds as digits ("08"); "" for every kind
  std::function<bool(const TRuleRow&)> applies;
  std::vector<std::string> columns;  // required when the rule applies, in this order
};

// The rules of a letter and kind, in the order they are tested.
std::vector<const TConditionalRule*> ConditionalRules(char blockCd, int reeKind);

// The block letters the check examines, in order.
inline constexpr std::string_view kCheckedBlocks = "ZSUNOL";
