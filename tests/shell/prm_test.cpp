// The parameter block against bytes written by hand: offsets, widths, byte order, code page,
// and the limits that keep every read and write inside its field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "reestr/prm.h"
#include "shell/factory.h"

namespace {

using reestr::kPrmSize;
using reestr::PrmError;
using reestr::PrmField;
using reestr::PrmType;
using reestr::TReestrPrm;
namespace prm = reestr::prm;
using Bytes = std::vector<std::uint8_t>;

// No value in the tables below contains this byte, so a written byte can be told from an untouched
// one.
constexpr std::uint8_t kMarker = 0xA5;

// A block filled with a marker byte that must survive wherever nothing is written.
struct Block {
  std::array<std::uint8_t, kPrmSize> bytes;
  Block() { bytes.fill(kMarker); }
  // The returned object works directly on bytes, so a change made through one is seen by the next
  // and by at().
  TReestrPrm prm() { return TReestrPrm{bytes.data()}; }
  // There is no bounds check: offset plus the length of b must stay within kPrmSize.
  void put(std::size_t offset, const Bytes& b) {
    std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  Bytes at(std::size_t offset, std::size_t n) const {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
  }
  // Bytes that differ from the marker outside [offset, offset + n).
  int touchedOutside(std::size_t offset, std::size_t n) const {
    // With n = 0 no byte is exempt, so touchedOutside(0, 0) checks the whole block.
    int count = 0;
    for (std::size_t i = 0; i < kPrmSize; ++i) {
      if ((i < offset || i >= offset + n) && bytes[i] != kMarker) ++count;
    }
    return count;
  }
};

// Copies the bytes as they are and converts nothing, so the argument must be ASCII or already in
// the block's code page.
Bytes cp1251(const std::string& latinOrBytes) {
  return Bytes(latinOrBytes.begin(), latinOrBytes.end());
}

// ---------------------------------------------------------------------------------------------
// Numbers: a value's bytes at the contract's offset, read back and written back identically.

struct NumberCase {
  const char* name;
  const PrmField* field;
  // Written out by hand and not taken from the field, so that a field definition that moves fails
  // the tests.
  std::size_t offset;  // as the host's layout has it
  Bytes bytes;         // little-endian
  double value;        // integers, codes, Booleans and doubles all fit a double exactly
};

// The bytes come lowest first: A3 16 03 00 is 0x000316A3 = 3 * 65536 + 5795 = 202403. The rows
// include both ends of the 32-bit range, and 65535 shows that a 16-bit code is read without a
// sign.
const NumberCase kNumbers[] = {
    {"LpuIdNegative", &prm::LpuID, 4, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
    {"PeriodYearMonth", &prm::Period, 5116, {0xA3, 0x16, 0x03, 0x00}, 202403},
    {"ReeHdId", &prm::ReeHdID, 5120, {0x01, 0x02, 0x03, 0x04}, 0x04030201},
    {"RoundDiffSum", &prm::RoundDiffSum, 5368, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
    {"RoundRowCount", &prm::RoundRowCount, 5372, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
    {"FmtOutId", &prm::FmtOutID, 5376, {0x08, 0x00, 0x00, 0x00}, 8},
    {"ReeAccId", &prm::ReeAccID, 5380, {0x39, 0x30, 0x00, 0x00}, 12345},
    {"ScaleM", &prm::ScaleM, 14064, {0x78, 0x00, 0x00, 0x00}, 120},
    {"ScaleD", &prm::ScaleD, 14068, {0x64, 0x00, 0x00, 0x00}, 100},

    {"AccountTypeCode", &prm::ReeAccTpCd, 9482, {0x02, 0x01}, 0x0102},
    {"AccountTypeHighBit", &prm::ReeAccTpCd, 9482, {0xFF, 0xFF}, 65535},

    {"IdentDate", &prm::PrsIdentDate, 256, {0, 0, 0, 0, 0x80, 0x1D, 0xE6, 0x40}, 45292.0},
    {"NullRowHeight", &prm::NullRowHeight, 4864, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5},

    {"UseInsCdList", &prm::UseInsCdList, 4602, {0x01}, 1},
    {"ShowReport", &prm::ShowReport, 4603, {0x00}, 0},
    {"IsShowColBand", &prm::IsShowColBand, 4604, {0x01}, 1},
    {"UseBde", &prm::UseBDE, 18184, {0x01}, 1},
};

class PrmNumbers : public ::testing::TestWithParam<NumberCase> {};

// The getter is chosen by the type in the field's own definition, so a wrong type there shows up
// as a wrong value. ADD_FAILURE does not leave the function, hence the 0 returned after it.
double read(TReestrPrm p, const PrmField& f) {
  switch (f.type) {
    case PrmType::Int32:
      return p.getInt(f);
    case PrmType::UInt16:
      return p.getUInt16(f);
    case PrmType::Double:
      return p.getDouble(f);
    case PrmType::Bool:
      return p.getBool(f) ? 1 : 0;
    default:
      ADD_FAILURE() << "not a number field";
      return 0;
  }
}

// The counterpart of read(). The casts lose nothing because the table's values fit the type of
// their field.
void write(TReestrPrm p, const PrmField& f, double v) {
  switch (f.type) {
    case PrmType::Int32:
      p.setInt(f, static_cast<std::int32_t>(v));
      break;
    case PrmType::UInt16:
      p.setUInt16(f, static_cast<std::uint16_t>(v));
      break;
    case PrmType::Double:
      p.setDouble(f, v);
      break;
    case PrmType::Bool:
      p.setBool(f, v != 0);
      break;
    default:
      ADD_FAILURE() << "not a number field";
  }
}

// The bytes are put by hand and not through a setter, so an error shared by setter and getter
// cannot cancel itself out.
TEST_P(PrmNumbers, ReadsTheHostsBytes) {
  const auto& c = GetParam();
  Block b;
  b.put(c.offset, c.bytes);
  EXPECT_EQ(read(b.prm(), *c.field), c.value);
}

// The length of the expected bytes stands for the field's width. A setter that wrote wider would
// change a marker byte behind the field and be counted.
TEST_P(PrmNumbers, WritesExactlyTheFieldsBytes) {
  const auto& c = GetParam();
  Block b;
  write(b.prm(), *c.field, c.value);
  EXPECT_EQ(b.at(c.offset, c.bytes.size()), c.bytes);
  EXPECT_EQ(b.touchedOutside(c.offset, c.bytes.size()), 0);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Layout, PrmNumbers, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrmBoolean, AnyNonZeroByteIsTrue) {
  Block b;
  // 2 and 255 would read as false if the byte were compared with 1.
  b.put(4603, {0x02});
  EXPECT_TRUE(b.prm().ShowReport());
  b.put(4603, {0xFF});
  EXPECT_TRUE(b.prm().ShowReport());
  b.put(4603, {0x00});
  EXPECT_FALSE(b.prm().ShowReport());
}

TEST(PrmNamedAccessors, ReachTheirFields) {
  // One named accessor per kind against the byte a host put there.
  Block b;
  b.put(4, {0x07, 0, 0, 0});
  b.put(9482, {0x03, 0x00});
  b.put(18184, {0x01});
  // A length byte and three letters. No zero follows, only marker bytes, so the length alone must
  // end the text.
  b.put(4872, {3, 't', 'm', 'p'});
  EXPECT_EQ(b.prm().LpuID(), 7);
  EXPECT_EQ(b.prm().ReeAccTpCd(), 3);
  EXPECT_TRUE(b.prm().UseBDE());
  EXPECT_EQ(b.prm().OutDir(), "tmp");
}

// ---------------------------------------------------------------------------------------------
// Strings: Windows-1251 bytes in the block, UTF-8 outside.

struct StringCase {
  const char* name;
  const PrmField* field;
  std::size_t offset;
  // Characters of text, without the one extra byte for the length or the closing zero. FileName at
  // 264 takes 240 + 1 bytes and ends at 505, where InsCdList begins.
  std::size_t capacity;
};

const StringCase kStrings[] = {
    {"FileName", &prm::FileName, 264, 240},
    {"ResultText", &prm::ResultText, 4605, 255},
    {"OutDir", &prm::OutDir, 4872, 240},
    {"CalcKinds", &prm::CalcKinds, 5124, 240},
    {"ReportFile", &prm::ReportFile, 9725, 240},
    {"InsCdList", &prm::InsCdList, 505, 4096},
    {"ReeAccIdList", &prm::ReeAccIDList, 5384, 4096},
    {"RgnCdList", &prm::RgnCdList, 9966, 4096},
    {"UslIdList", &prm::UslIDList, 14074, 4096},
};

class PrmStrings : public ::testing::TestWithParam<StringCase> {
 protected:
  bool isShort() const { return GetParam().field->type == PrmType::ShortString; }
  // The field's bytes for a Windows-1251 value as a host writes them.
  Bytes hostBytes(const Bytes& value) const {
    // A short string is its length and then the text; the other kind is the text and then a zero.
    // "1,2" gives 3 '1' ',' '2' or '1' ',' '2' 0. The length is cut to one byte, so a short value
    // may have at most 255 characters.
    Bytes out;
    if (isShort()) out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    if (!isShort()) out.push_back(0);
    return out;
  }
  std::size_t fieldSize() const { return GetParam().capacity + 1; }
};

TEST_P(PrmStrings, ReadsCyrillicFromWindows1251) {
  const auto& c = GetParam();
  Block b;
  // Ё is 0xA8, apart from the run 0xC0 to 0xFF that holds А to я, so a conversion by a fixed shift
  // would fail on it.
  b.put(c.offset, hostBytes({0xC8, 0xE2, 0xE0, 0xED, 0xEE, 0xE2, ' ', 0xA8, 0xE6}));
  EXPECT_EQ(b.prm().getText(*c.field), "Иванов Ёж");
}

TEST_P(PrmStrings, WritesWindows1251AndNothingElse) {
  const auto& c = GetParam();
  Block b;
  b.prm().setText(*c.field, "Иванов Ёж");
  const Bytes expected = hostBytes({0xC8, 0xE2, 0xE0, 0xED, 0xEE, 0xE2, ' ', 0xA8, 0xE6});
  EXPECT_EQ(b.at(c.offset, expected.size()), expected);
  // The rest of the field keeps its old bytes: a shorter value is not padded up to the capacity.
  EXPECT_EQ(b.touchedOutside(c.offset, expected.size()), 0);
}

TEST_P(PrmStrings, ValueOfFullCapacityFitsAndStaysInside) {
  const auto& c = GetParam();
  Block b;
  std::string full;
  // For a capacity of 240 this is 480 bytes of UTF-8, so the limit has to be compared with the
  // converted text, not with the argument's size.
  for (std::size_t i = 0; i < c.capacity; ++i) full += "Я";  // two UTF-8 bytes, one character
  b.prm().setText(*c.field, full);
  EXPECT_EQ(b.prm().getText(*c.field), full);
  EXPECT_EQ(b.touchedOutside(c.offset, fieldSize()), 0);
}

TEST_P(PrmStrings, TooLongValueIsRefusedAndFieldKept) {
  const auto& c = GetParam();
  Block b;
  // A known value goes in first, so that a refusal which had already cleared or cut the field
  // would be noticed.
  b.prm().setText(*c.field, "1,2");
  const auto before = b.bytes;
  std::string tooLong(c.capacity + 1, '7');
  // EXPECT_THROW would not give access to the message, which has to name both the field and its
  // limit.
  try {
    b.prm().setText(*c.field, tooLong);
    FAIL() << "a value longer than the field was taken";
  } catch (const PrmError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(c.field->name));
    EXPECT_THAT(e.what(), ::testing::HasSubstr(std::to_string(c.capacity)));
  }
  // The whole block is compared, so a partial write before the refusal would show wherever it
  // landed.
  EXPECT_EQ(b.bytes, before);
}

TEST_P(PrmStrings, ReadStaysInsideWhateverTheHostWrote) {
  // Every byte of the field and around it is a letter: a short string whose length byte says
  // 255, a text without its zero. The read gives the field's capacity and nothing beyond.
  const auto& c = GetParam();
  Block b;
  b.bytes.fill('x');
  // Left as 'x', the length byte would say 120, which is within the capacity and would test
  // nothing.
  if (isShort()) b.put(c.offset, {0xFF});
  EXPECT_EQ(b.prm().getText(*c.field), std::string(c.capacity, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Layout, PrmStrings, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrmText, ZeroCharacterIsRefused) {
  Block b;
  // The literal is split because "\02" would be a single octal escape. The length 3 is given
  // because the constructor would otherwise stop at the zero.
  EXPECT_THROW(b.prm().setUslIDList(std::string("1\0"
                                                "2",
                                                3)),
               PrmError);
}

TEST(PrmText, ReadStopsAtTheFirstZero) {
  Block b;
  // Five characters, the zero and two more make 8. The 99 behind the zero must not come back.
  b.put(14074, cp1251(std::string("12,15\0"
                                  "99",
                                  8)));
  EXPECT_EQ(b.prm().UslIDList(), "12,15");
}

TEST(PrmShortString, CharacterOutsideWindows1251BecomesQuestionMark) {
  Block b;
  b.prm().setOutDir("a\xE2\x82\xBF");  // U+20BF, no Windows-1251 byte
  // The three UTF-8 bytes are one character and become one '?', so the length byte says 2 and not
  // 4.
  EXPECT_EQ(b.at(4872, 3), (Bytes{2, 'a', '?'}));
}

// ---------------------------------------------------------------------------------------------
// The block as a whole.

TEST(PrmLayout, FieldsFitTheBlockWithoutOverlapping) {
  std::vector<PrmField> all(std::begin(reestr::kPrmFields), std::end(reestr::kPrmFields));
  // The unused fields are not in kPrmFields but take up bytes too, so an overlap with them must
  // count.
  all.insert(all.end(),
             {prm::Unused8, prm::Unused252, prm::Unused9484, prm::Unused14072, prm::Unused18171});
  // For each byte, the name of the field that claimed it; null means free.
  std::array<const char*, kPrmSize> owner{};
  for (const auto& f : all) {
    // ASSERT and not EXPECT: with a field reaching past the end, the loop below would write
    // outside owner.
    ASSERT_LE(f.offset + f.size(), kPrmSize) << f.name;
    EXPECT_GE(f.offset, 4u) << f.name << " reaches the host's class reference";
    for (std::size_t i = f.offset; i < f.offset + f.size(); ++i) {
      EXPECT_EQ(owner[i], nullptr) << f.name << " overlaps " << owner[i] << " at " << i;
      owner[i] = f.name;
    }
  }
  // Catches a field dropped from the list, which the overlap check cannot notice.
  EXPECT_EQ(std::size(reestr::kPrmFields), 25u);
}

TEST(PrmDefaults, ModuleInstanceHasTheContractsValues) {
  // The test does not call setDefaults itself, so the module's instance must already hold these
  // values.
  auto p = reestr::ModulePrm();
  EXPECT_EQ(p.LpuID(), -1);
  EXPECT_EQ(p.FileName(), "");
  EXPECT_EQ(p.InsCdList(), "");
  EXPECT_FALSE(p.UseInsCdList());
  EXPECT_TRUE(p.ShowReport());
  EXPECT_TRUE(p.IsShowColBand());
  EXPECT_EQ(p.ResultText(), "");
  EXPECT_EQ(p.Period(), 0);
  EXPECT_EQ(p.ReeHdID(), -1);
  EXPECT_EQ(p.CalcKinds(), "-1");
  EXPECT_EQ(p.FmtOutID(), -1);
  EXPECT_EQ(p.ReeAccID(), -1);
  EXPECT_EQ(p.ReeAccIDList(), "");
  EXPECT_EQ(p.ReportFile(), "");
  EXPECT_EQ(p.RgnCdList(), "-1");
  EXPECT_EQ(p.ScaleM(), 100);
  EXPECT_EQ(p.ScaleD(), 100);
  EXPECT_EQ(p.UslIDList(), "-1");
  EXPECT_FALSE(p.UseBDE());

  // The fields nothing reads, byte by byte.
  const std::uint8_t* d = p.data();
  EXPECT_EQ(d[8], 0);
  EXPECT_EQ(Bytes(d + 252, d + 256), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(d[9484], 0);
  EXPECT_EQ(Bytes(d + 14072, d + 14074), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Bytes(d + 18171, d + 18175), (Bytes{3, '3', '.', '0'}));
  EXPECT_EQ(Bytes(d, d + 4), (Bytes{0, 0, 0, 0}));  // the host's class reference is not ours
}

TEST(PrmDefaults, LeaveFieldsWithoutDefaultAndGapsAlone) {
  Block b;
  // The block is full of markers and not zeros, so a default of 0 written into one of these places
  // would be seen.
  b.prm().setDefaults();
  EXPECT_EQ(b.at(0, 4), Bytes(4, kMarker));         // class reference
  EXPECT_EQ(b.at(256, 8), Bytes(8, kMarker));       // PrsIdentDate has no default
  EXPECT_EQ(b.at(4872, 241), Bytes(241, kMarker));  // nor OutDir
  EXPECT_EQ(b.at(5368, 8), Bytes(8, kMarker));      // nor the rounding results
  EXPECT_EQ(b.at(9482, 2), Bytes(2, kMarker));      // nor ReeAccTpCd
  // ResultText begins at 4605 and takes 256 bytes, so it ends at 4861; NullRowHeight begins at
  // 4864.
  EXPECT_EQ(b.at(4861, 3), Bytes(3, kMarker));      // a gap between fields
}

TEST(PrmErrors, MissingBlockAndWrongTypeAreRefused) {
  // A null block is accepted here and refused at the first read or write.
  TReestrPrm none{nullptr};
  EXPECT_THROW(none.LpuID(), PrmError);
  EXPECT_THROW(none.setOutDir("x"), PrmError);
  Block b;
  EXPECT_THROW(b.prm().getInt(prm::OutDir), PrmError);
  EXPECT_THROW(b.prm().setText(prm::LpuID, "1"), PrmError);
  // Neither refused call changed a single byte of the block.
  EXPECT_EQ(b.touchedOutside(0, 0), 0);
}

}  // namespace
