// The patient identification requests of a month: the persons the fund is asked to identify,
// split into numbered files of at most a fixed number of persons, as SM_LIST documents
// (Windows-1251 XML) or as workbooks with the sheet "Запрос".
//
//   for (const IdentChunk& c : SplitIntoChunks(persons.size(), kIdentXmlPersons, true))
//     save(IdentFilePath(folder, "ident", c.index, ".XML"), BuildPrsIdentXml(persons, c));
//
// File k of a split always holds the persons k·N+1 to (k+1)·N of the ordered list, whatever
// happens to the other files, so a failed file can be written again without moving anyone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sheet/workbook.h"
#include "platform/variant/variant.h"

inline constexpr int kIdentXmlPersons = 2000;
inline constexpr int kIdentXlsPersons = 1000;

// Persons [first, first + count) of the list go to file `index`.
struct IdentChunk {
  int index;
  int first;
  int count;
  bool operator==(const IdentChunk&) const = default;
};

// ceil(rows / size) chunks for rows > 0, every one full but the last; for no row one empty
// chunk when `oneWhenEmpty`, else none. Throws std::invalid_argument for size < 1 or rows < 0.
std::vector<IdentChunk> SplitIntoChunks(int rows, int size, bool oneWhenEmpty);

// "<folder>/<base>_<index><extension>". The base name comes from the host: a name that is not
// plain (a separator, "..", a control character, empty) throws std::runtime_error.
std::filesystem::path IdentFilePath(std::string_view folder, std::string_view baseName, int index,
                                    std::string_view extension);

// One person of the XML request, with the representative's data already in place.
struct IdentPerson {
  var::Variant prsCd, prsCdPar;
  var::Variant surname, name, patronymic, sex;
  var::Variant birthDate, snils, docType, docSeries, docNumber;
  var::Variant policyType, policySeries, policyNumber;
  var::Variant insurerCode, insurerOgrn, regionOkato;
  var::Variant serviceDate;
};

// Stable order by surname, name and patronymic (the datasets' text order, Null first).
void SortByName(std::vector<IdentPerson>& persons);

// Throws std::runtime_error naming the patient when the birth date or the service date, which
// every SM element carries, is missing.
void RequireIdentDates(const IdentPerson& person);

// The SM_LIST document of the chunk's persons, encoded (Windows-1251, CRLF). A person without a
// birth date or a service date throws std::runtime_error naming the patient.
std::string BuildPrsIdentXml(const std::vector<IdentPerson>& persons, const IdentChunk& chunk);

// One person of the workbook request.
struct IdentXlsPerson {
  var::Variant surname, name, patronymic, birthDate, snils, policyType, policySeries, policyNumber;
};

// The sheet "Запрос" of one workbook; `step` is called once per person written.
void BuildPrsIdentWorkbook(sheet::Workbook& book, const std::vector<IdentXlsPerson>& persons,
                           const IdentChunk& chunk, var::Date identDate,
                           const std::function<void()>& step = {});
