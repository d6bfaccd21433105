/*
 * Builds the two code-to-name tables and looks codes up in them. Each constructor hands its pairs
 * to fill, which puts every code in a TObjVar behind its line; the lookups scan the lines in order
 * and compare those codes, so the first match wins. Position and code are separate numbers: format
 * 8 stands at position 1.
 */
#include "data/vocabularies.h"

#include <memory>

namespace {

struct CodeName {
  int code;
  const char* name;
};

void fill(StringList& list, std::initializer_list<CodeName> entries) {
  for (const auto& entry : entries)
    list.add(entry.name, std::make_unique<TObjVar>(var::Variant{entry.code}));
}

// The code behind a line, or nothing when the line carries no code.
const var::Variant* codeOf(const StringList& list, std::size_t index) {
  const auto* holder = list.objectAs<TObjVar>(index);
  return holder ? &holder->Value : nullptr;
}

}  // namespace

TReeFmt::TReeFmt() {
  fill(Lst, {{0, "Д.1 ОМС"},
             {8, "Д.2 ОМС высокие технологии"},
             {4, "Д.3 ОМС диспансеризация и медосмотры"},
             {5, "Д.4 ОМС ЗНО"},
             {1, "ДМС"},
             {2, "ОМС льготное зубопротезирование"}});
}

int TReeFmt::GetIndex(int code) const {
  for (std::size_t i = 0; i < Lst.size(); ++i) {
    const var::Variant* value = codeOf(Lst, i);
    // The Null test stands before asInt, so a holder without a number is passed over and never
    // converted.
    if (value && !value->isNull() && value->asInt() == code) return static_cast<int>(i);
  }
  return -1;
}

TReeAccTp::TReeAccTp() {
  fill(Lst, {{0, "Первичный"}, {1, "Корректирующий"}, {2, "Дополнительный"}, {3, "Резервный"}});
}

std::string TReeAccTp::NameByCode(int code) const {
  for (std::size_t i = 0; i < Lst.size(); ++i) {
    const var::Variant* value = codeOf(Lst, i);
    if (value && !value->isNull() && value->asInt() == code) return Lst.text(i);
  }
  return {};
}

const TReeFmt ReeFmt;
const TReeAccTp ReeAccTp;
const TFormatSettings AppFormatSettings;
