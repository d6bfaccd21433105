/*
 * Walks the rows one block letter at a time and collects the message lines of each block.
 * CaseValues first indexes the Z and S rows; BlockRow then wraps the filtered clone of the current
 * block and falls back on that index when its own value is Null, which is what the conditional
 * rules are given. Required fields are read from the clone itself, without the fallback. The
 * optional duplicate search runs after the last block, and a failure in either part is reported by
 * the same catch.
 */
#include "output/xmlcheck/block_data_check.h"

#include <fmt/format.h>

#include <exception>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/errors/boxes.h"
#include "output/xmlcheck/required_fields.h"
#include "platform/text/encoding.h"
#include "platform/ui/service.h"

namespace {

// A value as the person line shows it: dates "dd.mm.yyyy", a time only when there is one.
std::string ValueText(const var::Variant& value) {
  if (value.isTimestamp() && value.asTimestamp().time.ticks == 0)
    return value.asTimestamp().date.text();
  return value.text();
}

// Rows of the case that hold what another block of it does not carry: the rows of `from` found
// by their `key`, the first row of each key kept.
struct CaseSource {
  char from;
  const char* key;
  // The order matters: the values in `rows` are stored in this order and Find picks them by the
  // same position.
  std::vector<const char*> columns;
  std::unordered_map<std::string, std::vector<var::Variant>> rows;
};

struct Borrowed {
  char block;
  const char* column;
  std::size_t source;  // into the sources of CaseValues
};

class CaseValues {
 public:
  explicit CaseValues(const ds::MemDataSet& blockDataSet) {
    // The order is fixed: the number in each Borrowed entry below is an index into this list, so 1
    // means the S rows by IDCASE and 2 the S rows by SL_ID.
    sources_ = {{'Z', "IDCASE", {"USL_OK", "FOR_POM", "NPR_MO", "NPR_DATE"}, {}},
                {'S', "IDCASE", {"DS_ONK", "ONK_SL"}, {}},
                {'S', "SL_ID", {"DS_ONK"}, {}}};
    borrowed_ = {{'S', "USL_OK", 0}, {'S', "FOR_POM", 0}, {'S', "NPR_MO", 0}, {'S', "NPR_DATE", 0},
                 {'Z', "DS_ONK", 1}, {'Z', "ONK_SL", 1},  {'N', "DS_ONK", 2}};
    ds::MemDataSet rows = blockDataSet.clone();
    const int blockCd = rows.fieldIndex("BLOCK_CD");
    if (blockCd < 0) throw ds::DataSetError("Поле 'BLOCK_CD' не найдено");
    for (rows.first(); !rows.eof(); rows.next()) {
      const std::string letter = rows.value(blockCd).text();
      for (CaseSource& source : sources_) {
        if (letter.size() != 1 || letter[0] != source.from) continue;
        const std::string key = rows.value(source.key).text();
        // The first row of a key wins even if its values are Null; a later S row of the same
        // IDCASE does not fill them in. Empty keys are not stored, so rows without a key cannot
        // share values through it.
        if (key.empty() || source.rows.count(key) != 0) continue;
        std::vector<var::Variant>& values = source.rows[key];
        for (const char* column : source.columns) values.push_back(rows.value(column));
      }
    }
  }

  // The value of `column` for a row of `block` from its case's other row; Null when the column
  // is not borrowed or there is no such row.
  var::Variant Find(char block, std::string_view column, const ds::DataSet& row) const {
    for (const Borrowed& b : borrowed_) {
      if (b.block != block || column != b.column) continue;
      const CaseSource& source = sources_[b.source];
      const auto found = source.rows.find(row.value(source.key).text());
      if (found == source.rows.end()) return {};
      for (std::size_t i = 0; i < source.columns.size(); ++i)
        if (column == source.columns[i]) return found->second[i];
    }
    return {};
  }

 private:
  std::vector<CaseSource> sources_;
  std::vector<Borrowed> borrowed_;
};

// The current row of the clone under test, with the case's other rows behind it.
class BlockRow : public TRuleRow {
 public:
  BlockRow(const ds::MemDataSet& rows, char block, const CaseValues& cases)
      : rows_(rows), block_(block), cases_(cases) {}

  var::Variant Value(std::string_view column) const override {
    var::Variant value = rows_.value(Index(column));
    if (value.isNull()) value = cases_.Find(block_, column, rows_);
    return value;
  }

  // Looks a column up once and keeps its position for the rows that follow. The throw makes a
  // missing column fail the whole check instead of reading as an unfilled field.
  int Index(std::string_view column) const {
    auto found = indexes_.find(column);
    if (found == indexes_.end()) {
      const int index = rows_.fieldIndex(column);
      if (index < 0) throw ds::DataSetError(fmt::format("Поле '{}' не найдено", column));
      found = indexes_.emplace(std::string(column), index).first;
    }
    return found->second;
  }

 private:
  const ds::MemDataSet& rows_;
  char block_;
  const CaseValues& cases_;
  // Mutable because Value and Index are const yet fill the cache; std::less<> allows the lookup by
  // string_view without building a string.
  mutable std::map<std::string, int, std::less<>> indexes_;
};

}  // namespace

namespace xmlcheck {

std::string GetPersonKey(const ds::DataSet& row) {
  auto upper = [&](const char* column) { return text::upper(row.value(column).text()); };
  const var::Variant sexPar = row.value("W_P");
  // Null and 0 must give the same text, or rows of one person that differ only in this would get
  // two keys and their differing ids would not be compared.
  const std::string sexParText = sexPar.isNull() || sexPar.intOr(0) == 0 ? "" : sexPar.text();
  return fmt::format("{} {} {},{},{} / {} {} {},{},{} / {}", upper("FAM"), upper("IM"), upper("OT"),
                     upper("W"), upper("DR"), upper("FAM_P"), upper("IM_P"), upper("OT_P"),
                     sexParText, upper("DR_P"), row.value("NOVOR").text());
}

}  // namespace xmlcheck

// Keeps a reference to the counters, so they must outlive this object.
TBlockDataCheck::TBlockDataCheck(TXMLCounters& counters)
    : ProcessMessages([] { ui::frontEnd().processEvents(); }), counters_(counters) {}

bool TBlockDataCheck::CheckBlockData(const ds::MemDataSet& blockDataSet, StringList& messages,
                                     bool checkDupPrs) {
  counters_.ProcessedCount = 0;
  messages.clear();
  bool result = true;
  auto breathe = [&] {
    if (ProcessMessages) ProcessMessages();
  };
  try {
    const CaseValues cases{blockDataSet};
    TRequiredFields required;
    for (const char letter : kCheckedBlocks) {
      required.Fill(letter, ReeKind);
      const std::vector<const TConditionalRule*> rules = ConditionalRules(letter, ReeKind);
      ds::MemDataSet clDSBlock = blockDataSet.clone();
      clDSBlock.setFilter(fmt::format("[BLOCK_CD] = '{}'", letter));
      const BlockRow row{clDSBlock, letter, cases};
      // Positions are resolved before the row loop, so a missing required column throws even when
      // the block has no rows.
      std::vector<int> requiredIndexes;
      for (std::size_t i = 0; i < required.size(); ++i)
        requiredIndexes.push_back(row.Index(required.Column(i)));

      const std::string header = fmt::format("Блок: '{}'", letter);
      std::vector<std::string> lines;
      if (letter == 'Z') {
        counters_.TotalCount = clDSBlock.recordCount();
        breathe();
      }
      for (clDSBlock.first(); !clDSBlock.eof(); clDSBlock.next()) {
        const std::string slId = clDSBlock.value(row.Index("SL_ID")).text();
        std::string person;
        // Built on the first missing field of a row and reused for its others, so a row with
        // nothing missing does not format it.
        auto personText = [&]() -> const std::string& {
          if (person.empty())
            person = fmt::format("{} {} {}, {}, Дата услуги: {}", row.Text("FAM"), row.Text("IM"),
                                 row.Text("OT"), ValueText(clDSBlock.value(row.Index("DR"))),
                                 ValueText(clDSBlock.value(row.Index("DATE_IN"))));
          return person;
        };
        for (std::size_t i = 0; i < required.size(); ++i) {
          if (!clDSBlock.value(requiredIndexes[i]).isNull()) continue;
          lines.push_back(fmt::format("{}, SL_ID: {} ({}); Не заполнено поле '{}' типа 'О' ({})",
                                      lines.size() + 1, slId, personText(), required.Column(i),
                                      required.Descr(i)));
        }
        // Numbering continues from the required fields: with two lines already collected in the
        // block, the next one here is 3.
        for (const TConditionalRule* rule : rules) {
          if (!rule->applies(row)) continue;
          for (const std::string& column : rule->columns) {
            if (!row.IsNull(column)) continue;
            lines.push_back(fmt::format("{}, SL_ID: {} ({}); Не заполнено поле '{}' типа 'У'",
                                        lines.size() + 1, slId, personText(), column));
          }
        }
        if (letter == 'Z') {
          ++counters_.ProcessedCount;
          breathe();
        }
      }
      // The header waits until the rows are done because its text depends on whether a line was
      // collected.
      if (lines.empty()) {
        messages.add(header + " - OK!");
      } else {
        result = false;
        messages.add(header);
        for (std::string& line : lines) messages.add(std::move(line));
      }
    }
    required.ClearRequiredFields();

    if (checkDupPrs) {
      const std::size_t before = messages.size();
      ds::MemDataSet rows = blockDataSet.clone();
      // Rethrown so that the catch below shows the reason in the same error box as other failures.
      if (!CheckDupPrsId(rows, messages)) throw std::runtime_error(LastError);
      // CheckDupPrsId returns true when the search itself succeeded, duplicates or not, so growth
      // of the message list is what reveals a find.
      if (result) result = messages.size() == before;
    }
  } catch (const std::exception& e) {
    // Lines already added for finished blocks stay in `messages`.
    result = false;
    ShowError(e.what());
  }
  return result;
}

bool TBlockDataCheck::CheckDupPrsId(ds::MemDataSet& dataSet, StringList& messages) {
  LastError.clear();
  try {
    // Person keys in first-seen order, each with its distinct ids in first-seen order.
    std::vector<std::pair<std::string, std::vector<std::string>>> persons;
    std::unordered_map<std::string, std::size_t> byKey;
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
      std::string key = xmlcheck::GetPersonKey(dataSet);
      std::string idPac = dataSet.value("ID_PAC").text();
      // The map holds a position in `persons`, not a pointer, because the vector moves its
      // elements as it grows. persons.size() is the place a new key is about to take.
      auto [found, added] = byKey.emplace(key, persons.size());
      if (added) persons.emplace_back(std::move(key), std::vector<std::string>{});
      std::vector<std::string>& ids = persons[found->second].second;
      bool known = false;
      // Ids 7, 7 and 9 leave two entries and so "Кол: 2". An empty ID_PAC text counts as an id
      // too.
      for (const std::string& id : ids) known = known || id == idPac;
      if (!known) ids.push_back(std::move(idPac));
    }
    bool headed = false;
    for (const auto& [key, ids] : persons) {
      if (ids.size() < 2) continue;
      if (!headed) {
        messages.add("");
        messages.add("Список дубликатов кодов пациента");
        headed = true;
      }
      messages.add(fmt::format("Пациент / Представитель / Новор: {}; Кол: {}", key, ids.size()));
    }
    dataSet.first();
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}
