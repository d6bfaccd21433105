// The JSON texts that the XML files carry in their comment elements, written through
// nlohmann-json: compact (no blanks), members in the order they were added, numbers in the
// shortest form that reads back the same ("1.5", and "2" for a whole number), strings with
// '"', '\' and '/' escaped by a backslash, the controls as \b \t \n \f \r or \u00XX.
//
// Non-ASCII characters stay characters: the text is UTF-8 like every text of the module, and
// the XML writer encodes it into the document's Windows-1251 (a character outside it becomes a
// character reference), so a reader of the document gets the JSON text back exactly.
//
//   nlohmann::ordered_json c;
//   c["CN"] = "Иванов";
//   c["npl_koef"] = xml::jsonNumber(2.0);
//   writer.element("COMENTP", xml::jsonText(c));    // {"CN":"Иванов","npl_koef":2}
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace xml {

// The compact text of the value. Throws nlohmann::json::type_error for a string that is not
// valid UTF-8.
std::string jsonText(const nlohmann::ordered_json& value);
// A JSON number: an integer when the value is whole, else the double.
nlohmann::ordered_json jsonNumber(double value);

}  // namespace xml
