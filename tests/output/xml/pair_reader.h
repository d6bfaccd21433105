// Reads a written file back with libxml2's parser, apart from the writer: well-formedness, the
// declared encoding, CRLF lines with two spaces of indentation per level, and the element order
// checked against the structure of the exchange files kept here as a table.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/xml/read_back.h"

namespace pairtest {

// An element of the file as read: name, text (of a leaf) and children.
struct Elem {
  std::string name;
  // Stays empty for an element that has child elements.
  std::string text;
  // Held by value in file order, so the whole tree lives independently of the libxml2 document it
  // was read from.
  std::vector<Elem> children;

  // The children named `n`.
  std::vector<const Elem*> all(const std::string& n) const {
    // The pointers lead into this element's own children and hold only while it lives unchanged,
    // so keep the root in a variable while using them.
    std::vector<const Elem*> found;
    for (const auto& c : children)
      if (c.name == n) found.push_back(&c);
    return found;
  }
  // Null stands both for no such child and for several, so a caller may dereference the result
  // only where exactly one is certain.
  const Elem* one(const std::string& n) const {
    auto found = all(n);
    return found.size() == 1 ? found.front() : nullptr;
  }
  // The text of the only child `n`, or "(none)" / "(several)".
  std::string at(const std::string& n) const {
    // The markers let a comparison fail with a readable text instead of a null pointer. A child
    // that has children of its own gives "".
    auto found = all(n);
    if (found.empty()) return "(none)";
    if (found.size() > 1) return "(several)";
    return found.front()->text;
  }
  bool has(const std::string& n) const { return !all(n).empty(); }
};

// The structure of the files: for an element (named with its parent, since LEK_PR and Z_SL mean
// different things in different places) its children in order. "*" marks a child that may
// repeat, "!" one that every such element has, "|" two children of which one stands in a place.
inline const std::map<std::string, std::vector<std::string>>& Structure() {
  // A key holds only the direct parent, and a root has an empty one, hence "/ZL_LIST". An element
  // without a key counts as a leaf: Z_SL has children under ZAP, but under SL_KOEF it is a plain
  // value. A new element with children needs its own entry as well as its place in the parent's
  // list.
  static const std::map<std::string, std::vector<std::string>> table{
      {"/PERS_LIST", {"ZGLV!", "PERS*"}},
      {"PERS_LIST/ZGLV", {"VERSION!", "DATA!", "FILENAME!", "FILENAME1!"}},
      {"PERS_LIST/PERS",
       {"ID_PAC!", "FAM",    "IM",      "OT",     "W!",    "DR!",     "DOST*",  "TEL",
        "FAM_P",   "IM_P",   "OT_P",    "W_P",    "DR_P",  "DOST_P*", "MR",     "DOCTYPE",
        "DOCSER",  "DOCNUM", "DOCDATE", "DOCORG", "SNILS", "OKATOG",  "OKATOP", "COMENTP"}},
      {"/ZL_LIST", {"ZGLV!", "SCHET!", "ZAP*!"}},
      {"ZL_LIST/ZGLV", {"VERSION!", "DATA!", "FILENAME!", "SD_Z!"}},
      {"ZL_LIST/SCHET",
       {"CODE!", "CODE_MO!", "YEAR!", "MONTH!", "NSCHET!", "DSCHET!", "PLAT", "SUMMAV!", "DISP"}},
      {"ZL_LIST/ZAP", {"N_ZAP!", "PR_NOV!", "PACIENT!", "Z_SL!"}},
      {"ZAP/PACIENT",
       {"ID_PAC!", "VPOLIS!", "SPOLIS", "ENP|NPOLIS!", "SMO", "SMO_OGRN", "SMO_OK", "SMO_NAM",
        "INV", "MSE", "NOVOR!", "VNOV_D", "SOC!", "NEXT_D", "MO_PR", "VZ"}},
      {"ZAP/Z_SL",
       {"IDCASE!", "USL_OK",    "VIDPOM!",   "FOR_POM", "NPR_MO", "NPR_DATE", "NPR_NUM", "LPU!",
        "VBR",     "DATE_Z_1!", "DATE_Z_2!", "P_OTK",   "RSLT_D", "KD_Z",     "VNOV_M*", "RSLT",
        "ISHOD",   "OS_SLUCH*", "VB_P",      "SL*!",    "IDSP!",  "SUMV!"}},
      {"Z_SL/SL", {"SL_ID!", "VID_HMP",   "METOD_HMP", "LPU_1!",  "PODR",    "PROFIL",  "PROFIL_K",
                   "DET",    "P_CEL",     "MOP",       "TAL_D",   "TAL_NUM", "TAL_P",   "NHISTORY!",
                   "P_PER",  "DATE_1!",   "DATE_2!",   "KD",      "WEI",     "DS0",     "DS1!",
                   "DS2*",   "DS3*",      "C_ZAB",     "DS1_PR",  "DS_ONK",  "DN",      "PR_D_N",
                   "DS2_N*", "NAZ*",      "NAPR*",     "CONS*",   "ONK_SL",  "KSG_KPG", "REAB",
                   "PRVS",   "VERS_SPEC", "IDDOKT",    "ED_COL!", "TARIF",   "SUM_M!",  "LEK_PR*",
                   "USL*",   "COMENTSL"}},
      {"SL/DS2_N", {"DS2", "DS2_PR", "PR_DS2_N"}},
      {"SL/NAZ",
       {"NAZ_N!", "NAZ_R", "NAZ_IDDOKT", "NAZ_V", "NAZ_USL", "NAPR_DATE", "NAPR_NUM", "NAPR_MO",
        "NAZ_PMP", "NAZ_PK"}},
      {"SL/NAPR", {"NAPR_DATE!", "NAPR_MO!", "NAPR_V!", "MET_ISSL", "NAPR_USL"}},
      {"SL/CONS", {"PR_CONS", "DT_CONS"}},
      {"SL/ONK_SL",
       {"DS1_T!", "STAD", "ONK_T", "ONK_N", "ONK_M", "MTSTZ", "SOD", "K_FR", "WEI", "HEI", "BSA",
        "B_DIAG*", "B_PROT*", "ONK_USL*"}},
      {"ONK_SL/B_DIAG", {"DIAG_DATE", "DIAG_TIP", "DIAG_CODE", "DIAG_RSLT", "REC_RSLT"}},
      {"ONK_SL/B_PROT", {"PROT", "D_PROT"}},
      {"ONK_SL/ONK_USL",
       {"USL_TIP!", "HIR_TIP", "LEK_TIP_L", "LEK_TIP_V", "LUCH_TIP", "LEK_PR*", "PPTR"}},
      {"ONK_USL/LEK_PR", {"REGNUM!", "REGNUM_DOP", "CODE_SH!", "INJ*"}},
      {"LEK_PR/INJ",
       {"DATE_INJ!", "KV_INJ!", "KIZ_INJ!", "S_INJ!", "SV_INJ!", "SIZ_INJ!", "RED_INJ!"}},
      {"SL/KSG_KPG",
       {"N_KSG!", "VER_KSG!", "KSG_PG!", "KOEF_Z!", "KOEF_UP!", "BZTSZ!", "KOEF_D!", "KOEF_U!",
        "K_ZP!", "CRIT*", "SL_K!", "IT_SL", "SL_KOEF*", "PR_PR!", "KOEF_PR!"}},
      {"KSG_KPG/SL_KOEF", {"IDSL", "Z_SL"}},
      {"SL/LEK_PR", {"DATA_INJ!", "CODE_SH!", "REGNUM", "COD_MARK", "LEK_DOSE"}},
      {"LEK_PR/LEK_DOSE", {"ED_IZM!", "DOSE_INJ!", "METHOD_INJ!", "COL_INJ!"}},
      {"SL/USL",
       {"IDSERV!",   "LPU!",      "LPU_1!", "PODR",    "PROFIL",    "VID_VME", "DET",
        "DATE_IN!",  "DATE_OUT!", "DS",     "P_OTK",   "CODE_USL",  "KOL_USL", "TARIF",
        "SUMV_USL!", "MED_DEV*",  "PRVS",   "CODE_MD", "MR_USL_N*", "NPL",     "COMENTU"}},
      {"USL/MED_DEV", {"DATE_MED!", "CODE_MEDDEV!", "NUMBER_SER!"}},
      {"USL/MR_USL_N", {"MR_N", "PRVS", "CODE_MD"}},
  };
  return table;
}

// Checks `e` (under `parent`) and everything below it against the table.
inline void CheckStructure(const Elem& e, const std::string& parent) {
  const std::string key = parent + "/" + e.name;
  auto found = Structure().find(key);
  if (found == Structure().end()) {
    EXPECT_TRUE(e.children.empty()) << key << " is a leaf of the files but has children";
    return;
  }
  // One place in the order. Alternatives share one slot and one count, so ENP followed by NPOLIS
  // is reported as a repetition.
  struct Slot {
    std::vector<std::string> names;
    bool repeats = false, required = false;
    int seen = 0;
  };
  std::vector<Slot> slots;
  // Taken by copy, because the parsing below eats the text away.
  for (std::string spec : found->second) {
    Slot slot;
    // Marks are stripped from the end in whatever order they stand: "ZAP*!" loses "!" and then
    // "*", leaving "ZAP" both required and repeatable.
    while (!spec.empty() && (spec.back() == '*' || spec.back() == '!')) {
      (spec.back() == '*' ? slot.repeats : slot.required) = true;
      spec.pop_back();
    }
    // "ENP|NPOLIS" yields ENP here and is cut down to NPOLIS, which the line after the loop adds.
    // A name without a bar goes straight to that line.
    for (std::size_t at; (at = spec.find('|')) != std::string::npos; spec.erase(0, at + 1))
      slot.names.push_back(spec.substr(0, at));
    slot.names.push_back(spec);
    slots.push_back(slot);
  }
  std::size_t pos = 0;
  for (const Elem& c : e.children) {
    // The search starts at the slot of the last accepted child, not after it, so that a repeated
    // element finds its slot again. Skipped slots are judged only at the end, by their counts.
    std::size_t k = pos;
    auto matches = [&](std::size_t i) {
      for (const auto& n : slots[i].names)
        if (n == c.name) return true;
      return false;
    };
    while (k < slots.size() && !matches(k)) ++k;
    // The position stays put, so one misplaced child doesn't upset those after it. With VERSION,
    // FILENAME, DATA, FILENAME1, the search for DATA starts at FILENAME and fails, while FILENAME1
    // is still found; DATA is then reported missing too. Nothing below the misplaced child is
    // checked.
    if (k == slots.size()) {
      ADD_FAILURE() << key << ": " << c.name << " is out of order or not an element here";
      continue;
    }
    if (slots[k].seen > 0 && !slots[k].repeats) ADD_FAILURE() << key << ": " << c.name << " twice";
    ++slots[k].seen;
    pos = k;
    // Passes the bare name, not the full key, since the table's keys go only one parent deep.
    CheckStructure(c, e.name);
  }
  for (const auto& slot : slots)
    if (slot.required && slot.seen == 0)
      ADD_FAILURE() << key << ": " << slot.names[0] << " missing";
}

// Copies the node and everything below it into strings of its own, so the document may be freed
// afterwards.
inline Elem FromNode(xmlNode* node) {
  Elem e;
  e.name = reinterpret_cast<const char*>(node->name);
  // Indentation between elements arrives as text nodes. Only an element child makes a node a
  // branch, and a branch's text is dropped, so that whitespace never reaches a comparison.
  bool leaf = true;
  for (xmlNode* c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) {
      leaf = false;
      e.children.push_back(FromNode(c));
    }
  if (leaf) {
    // libxml2 allocates this string for the caller, who must free it. It is UTF-8 whatever the
    // file's encoding, so Cyrillic values can be compared with UTF-8 literals.
    xmlChar* content = xmlNodeGetContent(node);
    e.text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
  }
  return e;
}

// Binary mode keeps each CR and LF as written, which the line check depends on. A file that can't
// be opened gives an empty string, which then fails to parse.
inline std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines end CRLF only; the declaration first; every element line indented two spaces a level.
inline void CheckLines(const std::string& bytes, const std::string& what) {
  // The assertions leave only this function, which must return void for them to compile; ReadFile
  // goes on to parse the same bytes.
  const std::vector<std::string> lines = xmltest::crlfLines(bytes);  // empty on a bare LF or CR
  ASSERT_FALSE(lines.empty()) << what << ": no lines, or a line end other than CRLF";
  // Searching backwards from position 0 can match only at the very start. The pattern stops after
  // the encoding, so further attributes may follow it.
  EXPECT_EQ(lines[0].rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"", 0), 0u) << lines[0];
  int depth = 0;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    std::size_t indent = l.find_first_not_of(' ');
    // Stops on an empty or blank line, where substr would throw for an indent of npos.
    ASSERT_NE(indent, std::string::npos) << what << " line " << n + 1;
    std::string body = l.substr(indent);
    ASSERT_EQ(body[0], '<') << what << " line " << n + 1 << ": " << l;
    const bool closing = body.starts_with("</");
    // An element opened and closed on one line, or self-closed, leaves the depth as it is.
    const bool whole = !closing && (body.ends_with("/>") || body.find("</") != std::string::npos);
    // Lowered before the comparison so that an end tag lines up with its start tag: <A> at 0
    // raises the depth to 1, <B>x</B> is expected at 2 spaces, and </A> brings the depth back to 0
    // and is expected at 0.
    if (closing) --depth;
    EXPECT_EQ(indent, static_cast<std::size_t>(2 * depth))
        << what << " line " << n + 1 << ": " << l;
    if (!closing && !whole) ++depth;
  }
  EXPECT_EQ(depth, 0) << what;
}

// Lets unique_ptr release the document, with all its nodes, on each way out of ReadFile.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The file read back: its root element, checked for well-formedness, encoding, lines and order.
inline Elem ReadFile(const std::filesystem::path& file) {
  const std::string bytes = Bytes(file);
  CheckLines(bytes, file.filename().string());
  // No encoding is passed, so the parser goes by the file's own declaration. Network access is
  // off, and the parser's messages are silenced because the null result is reported below.
  std::unique_ptr<xmlDoc, DocFree> doc{
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "pair.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)};
  // ASSERT can't be used in a function that returns a value, so the failure is recorded and an
  // empty element returned, on which one() gives null.
  if (!doc) {
    ADD_FAILURE() << file << " is not well-formed XML";
    return {};
  }
  std::string encoding = doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "";
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& ch : encoding) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(encoding, "windows-1251") << file;
  // The root has no parent, and the empty string passed for it below forms keys such as
  // "/PERS_LIST".
  Elem root = FromNode(xmlDocGetRootElement(doc.get()));
  CheckStructure(root, "");
  return root;
}

}  // namespace pairtest
