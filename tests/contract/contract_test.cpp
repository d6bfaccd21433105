// A host's view of the contract: this file sees only include/ (its target has no other include
// folder and links nothing of the module), so it stops compiling as soon as a public header
// reaches into the module's sources.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "reestr/cp1251.h"
#include "reestr/prm.h"
#include "reestr/reestr.h"

namespace {

TEST(Contract, HostFillsTheBlockWithoutTheModule) {
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  prm.setDefaults();
  prm.setOutDir("/srv/реестр");
  prm.setPeriod(202403);

  // "/srv/" and six Cyrillic letters, one byte each in Windows-1251.
  EXPECT_EQ(block[reestr::prm::OutDir.offset], 11);
  EXPECT_EQ(block[reestr::prm::OutDir.offset + 6], 0xF0);  // р
  EXPECT_EQ(prm.OutDir(), "/srv/реестр");
  EXPECT_EQ(prm.Period(), 202403);
  EXPECT_EQ(prm.CalcKinds(), "-1");
}

TEST(Contract, Windows1251RoundTripsEveryByteThatHasACharacter) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string text = reestr::cp1251::decode(byte);
    if (b == 0x98) {
      EXPECT_EQ(text, "\xEF\xBF\xBD");  // no character: U+FFFD, written back as "?"
      EXPECT_EQ(reestr::cp1251::encode(text), "?");
      continue;
    }
    EXPECT_EQ(reestr::cp1251::encode(text), byte) << "byte " << b;
  }
}

TEST(Contract, WhatWindows1251CannotHoldBecomesQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* bytes;
  };
  const Case cases[] = {
      {"Ёж №1", "\xA8\xE6 \xB9\x31"},
      {"日本", "??"},           // outside the code page
      {"a\xC0\xAF", "a??"},     // an overlong "/" is two invalid bytes
      {"\xED\xA0\x80", "???"},  // a UTF-16 surrogate is no character
      {"\xD0", "?"},            // a sequence cut short
  };
  for (const auto& c : cases) EXPECT_EQ(reestr::cp1251::encode(c.utf8), c.bytes) << c.utf8;
}

// A host that loads the library with dlopen casts dlsym's result to this type.
static_assert(std::is_same_v<decltype(&CREATEREEINTF), CreateReeIntfFn>);
static_assert(sizeof(ReeHostVariant) == 16);

}  // namespace
