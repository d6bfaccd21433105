// Values into SQL text. Statements that are built as text take their values only through these
// routines: texts go between apostrophes with every apostrophe doubled, numbers as written with
// "." as the separator, dates as 'dd.mm.yyyy', Null as NULL or "IS NULL".
//
//   fmt::format("SELECT ... WHERE PRS_ID = {} AND PRS_NAME = {}", VarToSQL(id), VarToSQLStr(name))
//   fmt::format("... WHERE REEACC_ID {}", VarToSQLCond(account))   // "= 5" or "IS NULL"
//
// VarToSQL and VarToSQLCond put their value in without apostrophes, so they take numbers and
// numeric text only: any other text throws std::invalid_argument instead of becoming SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/variant/variant.h"

// The text with every apostrophe doubled; nothing else changes.
std::string QuoteSQL(std::string_view text);
// "NULL" for Null, else the value's text without apostrophes (numbers, numeric text).
std::string VarToSQL(const var::Variant& value);
// "NULL" for Null; a date (or timestamp) as its date alone in apostrophes ('31.12.2020');
// any other value as its text, quoted, in apostrophes.
std::string VarToSQLStr(const var::Variant& value);
// "IS NULL" for Null, else "= " and VarToSQL of the value.
std::string VarToSQLCond(const var::Variant& value);
// "IS NULL" for Null, else "= " and VarToSQLStr of the value.
std::string VarToSQLCondStr(const var::Variant& value);
// The chosen value's text when it is a string variant, else "".
std::string VarToStrIf(bool condition, const var::Variant& first, const var::Variant& second);
// With the condition: the first value as an integer when it is numeric, else -1. Without it:
// the second value as an integer when it is numeric, the integer its text spells when it is a
// string (a text that is no integer throws var::VariantError), else -1.
std::int64_t VarToIntDef(bool condition, const var::Variant& first, const var::Variant& second);
// 1 for true, 0 for false.
int BoolToInt(bool value);
// True only for 1 (the database's flags): 0, 2, -1 and every other value give false.
bool IntToBool(std::int64_t value);
