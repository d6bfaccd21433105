// The models of the register's report dialog, the grouping dialog and the sum box, with their
// text front end as scripts drive them, and the arrow glyphs of the grouping dialog.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/register/prm_ree_dms.h"
#include "output/reports/dialog_front_end.h"
#include "output/reports/glyph.h"
#include "output/reports/prm_rep_grp.h"
#include "platform/ui/service.h"

namespace {

TEST(RegisterDialog, TheListsAndTheirCodes) {
  std::vector<TCodeItem> codes;
  FillServiceCodeKinds(codes);
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0].text, "Номенклатурный");
  EXPECT_EQ(codes[2].text, "Код СМО");
  EXPECT_EQ(codes[2].code, 2);
  EXPECT_EQ(TfrmPrmReeDMS::OmsKinds().size(), 2u);
  ASSERT_EQ(TfrmPrmReeDMS::DmsKinds().size(), 13u);
  // The contract is read for codes 5 to 11 of format 1 and code 9 of the other dialog.
  for (const auto& k : TfrmPrmReeDMS::DmsKinds())
    EXPECT_EQ(k.readsContract, k.code >= 5 && k.code <= 11) << k.text;
  EXPECT_TRUE(TfrmPrmReeDMS::OmsKinds()[1].readsContract);
  // Position and code are separate numbers: the item at position 10 carries code 12.
  EXPECT_EQ(TfrmPrmReeDMS::DmsKinds()[10].templateName, "ReeDMSSMOMdPrs.fr3");
  EXPECT_EQ(TfrmPrmReeDMS::DmsKinds()[10].code, 12);
}

TEST(RegisterDialog, ChoicesOkAndCancel) {
  struct Case {
    const char* name;
    // A -1 is really passed to the dialog and clears the choice, while -2 skips the call.
    int kind, code;  // indexes chosen, -2: left as FormShow put them
    bool ok;
    int repKind, uslCdKind;
    const char* templateName;  // "" when none is chosen
  };
  // The first numbers are list positions, the expected ones are codes: position 12 yields RepKind
  // 11.
  const Case cases[] = {
      {"as shown", -2, -2, true, 0, 0, "ReeDMS2005.fr3"},
      {"the army and the insurer's code", 12, 2, true, 11, 2, "ReeDMSArmy.fr3"},
      {"no code kind", 4, -1, true, 4, -1, "ReeDMSStandart.fr3"},
      {"cancel after choosing", 5, 1, false, -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmPrmReeDMS dialog{TfrmPrmReeDMS::DmsKinds()};
    dialog.FormShow();
    EXPECT_EQ(dialog.RepKindIndex(), 0);
    EXPECT_EQ(dialog.UslCdKindIndex(), 0);
    if (c.kind != -2) {
      EXPECT_TRUE(dialog.SelectRepKind(c.kind));
    }
    if (c.code != -2) {
      EXPECT_TRUE(dialog.SelectUslCdKind(c.code));
    }
    // With thirteen report kinds and three code kinds, 13 and 3 are the first positions past the
    // end. They are refused, and the checks below show that the earlier choice stands.
    EXPECT_FALSE(dialog.SelectRepKind(13));
    EXPECT_FALSE(dialog.SelectUslCdKind(3));
    // Only OK turns the selection into results. After Cancel both stay -1 and ChosenKind() is
    // null, though positions had been selected.
    c.ok ? dialog.btnOkClick() : dialog.btnCancelClick();
    EXPECT_EQ(dialog.RepKind, c.repKind);
    EXPECT_EQ(dialog.UslCdKind, c.uslCdKind);
    const TRegisterKind* chosen = dialog.ChosenKind();
    EXPECT_EQ(chosen ? chosen->templateName : std::string(), c.templateName);
  }
}

TEST(GroupingDialog, TicksCountOnlyOnOkAndTheArrowsStayDisabled) {
  // The scale is shared by every form, so it is set just for this construction and put back at
  // once; otherwise the dialogs below would be scaled too. 150 over 100 gives the factor 3/2
  // checked next.
  ui::formScale() = {150, 100};
  TfrmPrmRepGrp designed;
  ui::formScale() = {};
  EXPECT_EQ(designed.ClientWidth(), TfrmPrmRepGrp::kDesignedWidth * 3 / 2);
  ASSERT_EQ(designed.Items().size(), 3u);
  EXPECT_EQ(designed.Items()[1].text, "Группа услуг");
  struct Case {
    const char* name;
    std::vector<int> ticked;
    bool ok;
    std::vector<int> values;
  };
  const Case cases[] = {{"none", {}, true, {}},
                        {"both, in list order", {1, 0}, true, {0, 1}},
                        {"registry type", {1}, true, {1}},
                        {"cancel", {0, 1}, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmPrmRepGrp dialog;
    // SetItems replaces the three built-in items, which makes position 2 out of range in the loop
    // below.
    dialog.SetItems({{"СМО", 0}, {"Вид реестра", 1}});
    for (int i : c.ticked) EXPECT_TRUE(dialog.SetChecked(i, true));
    EXPECT_FALSE(dialog.SetChecked(2, true));
    c.ok ? dialog.btnOkClick() : dialog.btnCancelClick();
    // The values follow the list, not the order of ticking: ticking 1 and then 0 gives {0, 1}.
    // Cancel gives none, even with both ticked.
    EXPECT_EQ(dialog.CheckedValues(), c.values);
    EXPECT_FALSE(dialog.ArrowsEnabled());
  }
}

TEST(ReportDialogScripts, CommandsDriveTheModels) {
  struct Case {
    const char* name;
    const char* script;
    int repKind, uslCdKind;
  };
  // Script numbers count from 1, so "kind 2" picks position 1, whose code is 9, and "code 3" picks
  // position 2. Blank lines and lines starting with # are passed over. Input that ends without
  // "ok" counts as a cancel.
  const Case cases[] = {
      {"ok", "ok\n", 0, 0},
      {"kind and code", "# comment\nkind 2\n\ncode 3\nok\n", 9, 2},
      {"a wrong command is told and skipped", "kind 9\nok\n", 0, 0},
      {"cancel", "kind 2\ncancel\n", -1, -1},
      {"end of input", "kind 2\n", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in{c.script};
    std::ostringstream out;
    repdialogs::TextReportDialogFrontEnd frontEnd{in, out, {.script = true}};
    TfrmPrmReeDMS dialog{TfrmPrmReeDMS::OmsKinds()};
    frontEnd.Run(dialog);
    EXPECT_EQ(dialog.RepKind, c.repKind);
    EXPECT_EQ(dialog.UslCdKind, c.uslCdKind);
    // The message is checked only for a case with "wrong" in its name, so renaming that case would
    // silently drop the check.
    if (std::string(c.name).find("wrong") != std::string::npos) {
      EXPECT_NE(out.str().find("Неизвестная команда: kind 9"), std::string::npos) << out.str();
    }
  }
  struct SumCase {
    const char* script;
    bool confirmed;
    const char* value;
  };
  // A typed sum both replaces the value and confirms it, while "ok" confirms the one offered.
  // Cancel and end of input leave the value as it was, unconfirmed.
  for (const SumCase& c : {SumCase{"ok\n", true, "1234.50"}, SumCase{"99.10\n", true, "99.10"},
                           SumCase{"cancel\n", false, "1234.50"}, SumCase{"", false, "1234.50"}}) {
    SCOPED_TRACE(c.script);
    std::istringstream in{c.script};
    std::ostringstream out;
    repdialogs::TextReportDialogFrontEnd frontEnd{in, out, {.script = true}};
    TSumBox box;
    box.Value = "1234.50";
    frontEnd.Run(box);
    EXPECT_EQ(box.Confirmed, c.confirmed);
    EXPECT_EQ(box.Value, c.value);
    EXPECT_NE(out.str().find("Сумма счета: Подтвердите сумму счета: [1234.50]"), std::string::npos);
  }
  // Item 1 is ticked and unticked again, leaving only item 2, whose value is 1.
  std::istringstream in{"tick 2\ntick 1\nuntick 1\nok\n"};
  std::ostringstream out;
  repdialogs::TextReportDialogFrontEnd frontEnd{in, out, {.script = true}};
  TfrmPrmRepGrp grouping;
  grouping.SetItems({{"СМО", 0}, {"Вид реестра", 1}});
  frontEnd.Run(grouping);
  EXPECT_EQ(grouping.CheckedValues(), std::vector<int>{1});
}

TEST(ArrowGlyph, ASquareGlyphGetsItsGreyHalfAndKeepsItsTransparency) {
  Glyph up = ArrowGlyph(true);
  ASSERT_EQ(up.width, 16);
  // MakeDisabledGlyph changes the glyph in place, so the original pixels are kept for comparison.
  const Glyph before = up;
  MakeDisabledGlyph(up);
  EXPECT_EQ(up.width, 32);
  EXPECT_EQ(up.height, 16);
  EXPECT_EQ(up.numGlyphs, 2);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(up.at(x, y), before.at(x, y));
      // The grey copy stands to the right of the original, so its pixel for x is at 16 + x.
      const std::uint32_t grey = up.at(16 + x, y);
      if (before.at(x, y) == kTransparentFuchsia)
        EXPECT_EQ(grey, kTransparentFuchsia) << "the background stays transparent";
      else
        EXPECT_EQ(grey, 0xFF808080u) << "black becomes the darkest grey, 128";
    }
  }
  // The glyph is two pixels wide, so its grey half starts at x = 2.
  Glyph colour{2, 2, 1, {0xFFFFFFFF, 0xFF3060C0, kTransparentFuchsia, 0xFF000000}};
  MakeDisabledGlyph(colour);
  EXPECT_EQ(colour.at(2, 0), 0xFFFFFFFFu);  // 255 div 2 + 128
  // Grey is the mean of the three channels, halved and raised by 128: (48 + 96 + 192) / 3 = 112,
  // then 56 + 128 = 184. The division truncates at each step.
  const std::uint32_t v = (0x30 + 0x60 + 0xC0) / 3 / 2 + 128;
  EXPECT_EQ(colour.at(3, 0), 0xFF000000u | (v << 16) | (v << 8) | v);
  // A glyph that is not square, here 3 by 2, is left as it is.
  Glyph wide{3, 2, 1, std::vector<std::uint32_t>(6, 0xFF000000)};
  MakeDisabledGlyph(wide);
  EXPECT_EQ(wide.width, 3);
  EXPECT_EQ(wide.numGlyphs, 1);
}

}  // namespace
