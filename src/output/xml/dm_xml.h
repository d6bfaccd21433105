// The XML module of the output: writes the federal exchange file pair of an account from the
// block dataset. The H file (root ZL_LIST) holds the account header and one ZAP per completed
// case; the L file (root PERS_LIST) one PERS per distinct person. Both are Windows-1251 XML with
// CRLF line ends and two-space indentation, written through xml::Writer.
//
//   TDtMdXML xml;
//   xml.SetReeKind(0);
//   if (!xml.PrepareBlockDataSet(blocks)) fail(xml.LastError);
//   ... the record builder fills `blocks` ...
//   if (!xml.SaveReeXml(blocks, "/out/HM123.XML", "/out/LM123.XML", total, accountDate))
//     fail(xml.LastError);                      // "IDCASE = 17, <reason>"
//
// Both files are written under temporary names beside their targets and put in place only when
// both are complete, so a failure keeps the previous pair and leaves no temporary file. The
// writer holds only a few kilobytes of each file; the person list grows with the account.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

#include "data/string_list.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xmlcheck/block_data_check.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/variant/variant.h"

// A person already written to the L file: every later PACIENT of the person repeats its ID_PAC.
struct TPersonXML {
  std::string IdPac;
};

class TDtMdXML : public TXMLProgress {
 public:
  TDtMdXML() = default;

  // The registry kind: the output format 0, 4, 5 or 8 of the account.
  void SetReeKind(std::int16_t kind) { ReeKind = kind; }
  std::int16_t Kind() const { return ReeKind; }

  // Gives the dataset the block layout, empty. False with LastError.
  bool PrepareBlockDataSet(ds::MemDataSet& dataSet);

  // Writes the pair from the block dataset: `total` is the account total of SUMMAV, `lDate` the
  // DATA of the L file. False with LastError "IDCASE = <case>, <reason>".
  bool SaveReeXml(ds::MemDataSet& blocks, const std::filesystem::path& hFile,
                  const std::filesystem::path& lFile, const var::Decimal& total,
                  const var::Date& lDate);

  void ClearPersons() { Persons.clear(); }

  // The source-data check of the block dataset for this module's kind (TBlockDataCheck), moving
  // this module's progress counters; after the Z rows are counted and after every Z row it calls
  // ProcessMessages, or without one lets the front end process its events. True when nothing is
  // missing; never throws.
  bool CheckBlockData(const ds::MemDataSet& blocks, StringList& messages, bool checkDupPrs);

  // Progress: cases to write and cases written (TXMLProgress); the source-data check moves the
  // same counters while it runs.
  int TotalCount() const override { return Counters.TotalCount; }
  int ProcessedCount() const override { return Counters.ProcessedCount; }
  TXMLCounters Counters;

  // Called after the cases are collected and after every case (and by the check as above), so
  // that the caller's interface can show the progress; may be empty.
  std::function<void()> ProcessMessages;

  std::string LastError;

 private:
  friend class ReeXmlRun;
  std::string CodeMO;
  std::unordered_map<std::string, TPersonXML> Persons;  // by person key
  std::int16_t ReeKind = 0;
};

// The names of the pair in `outDir` from the account's settings: the H file is the prefix as
// stored (none when Null) and the upper-cased file name with ".XML", the L file "L" and the
// upper-cased file name with ".XML". Throws std::runtime_error "Для счета не указано имя файла"
// for an empty file name and a clear error for a name that is not a plain file name.
struct XmlPairPaths {
  std::filesystem::path h;
  std::filesystem::path l;
};
XmlPairPaths XmlFilePaths(const std::string& outDir, const std::string& fileName,
                          const var::Variant& fileNamePref);
