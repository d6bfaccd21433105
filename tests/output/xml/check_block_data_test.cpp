// The XML module's source-data check: the check of the module's own registry kind, moving the
// module's progress counters and calling its ProcessMessages.
#include <gtest/gtest.h>

#include "block_rows.h"
#include "data/string_list.h"
#include "output/xml/dm_xml.h"

namespace {

using blockrows::AddBlock;

bool Mentions(const StringList& messages, const std::string& text) {
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (messages.text(i).find(text) != std::string::npos) return true;
  return false;
}

// USL_OK is required in Z rows of kinds 0, 5 and 8, not of the preventive kind 4.
TEST(CheckBlockData, ChecksForTheModulesKindWithItsCounters) {
  struct Case {
    std::int16_t kind;
    bool uslOkMissing;
  };
  for (const Case c : {Case{0, true}, Case{4, false}, Case{5, true}, Case{8, true}}) {
    SCOPED_TRACE(c.kind);
    ds::MemDataSet blocks = blockrows::BlockDataSet();
    AddBlock(blocks, 'Z', {{"IDCASE", 1}, {"FAM", "Иванов"}});
    AddBlock(blocks, 'Z', {{"IDCASE", 2}, {"FAM", "Петров"}});
    TDtMdXML xml;
    xml.SetReeKind(c.kind);
    int calls = 0;
    xml.ProcessMessages = [&] { ++calls; };
    StringList messages;
    EXPECT_FALSE(xml.CheckBlockData(blocks, messages, false));
    EXPECT_EQ(Mentions(messages, "'USL_OK'"), c.uslOkMissing);
    EXPECT_TRUE(Mentions(messages, "'NSCHET'"));
    EXPECT_EQ(xml.TotalCount(), 2);
    EXPECT_EQ(xml.ProcessedCount(), 2);
    EXPECT_EQ(calls, 3);  // after counting and after each Z row
  }
}

}  // namespace
