// The source-data check of the XML road on the calculated demo month with all sources (the month
// the main job writes): every account it writes passes the check with no finding, so that no
// error list is written for it, and its injections' sums are the products of what the files
// say of price and quantity; on a copy of the month with gaps made on purpose the check
// reports exactly the fields left empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "data/string_list.h"
#include "demo/visits.h"
#include "output/record/rec_oms_build.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/dm_xml.h"
#include "output/xml/pair_reader.h"
#include "platform/ui/scripted_front_end.h"
#include "support/calculated/calculated_month.h"

namespace {

using testsupport::Rows;

// The month's accounts that the main job writes as XML pairs (scripts/demo-xml-accounts.sql).
Rows XmlAccounts(const testsupport::CalculatedMonth& month) {
  return month.select(
      "SELECT A.REEACC_ID, A.REEACC_FMTOUT_ID FROM REEACCOUNT A JOIN REEHDITM K ON "
      "K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = ? AND K.LPU_ID = 1 AND "
      "A.REEACC_FMTOUT_ID IN (0, 5, 8) AND EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = "
      "A.REEACC_ID AND R.PRSSL_CLOSED = 1) AND NOT EXISTS (SELECT 1 FROM REESTR R WHERE "
      "R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1 AND R.PRSSL_ID IS NOT NULL AND "
      "R.PRSINS_ID IS NULL) ORDER BY 1",
      {demo::visits::kPeriod});
}

// What the check of the XML road reports on the blocks of one account, checked as its own
// format (the dialog's "Ok", as the main job answers it).
std::vector<std::string> CheckAccount(TDtMdObj& dtMdObj, const std::string& account) {
  TDtMdAddr addr{dtMdObj};
  TDtMdReeRslt rslt{dtMdObj};
  rslt.SetDtMdAddr(&addr);
  if (!rslt.LoadAccountParams(account, "-1")) throw std::runtime_error(rslt.LastError);
  var::Decimal total{0, 2};
  if (!rslt.PrepareReeDataSet(rslt.clDSReestr, total)) throw std::runtime_error(rslt.LastError);
  TDtMdXML xml;
  xml.SetReeKind(static_cast<std::int16_t>(rslt.AccSetParams.FmtOutID));
  if (!xml.PrepareBlockDataSet(rslt.clDSDBF_FOMS)) throw std::runtime_error(xml.LastError);
  if (!BuildRecOMSBlocks(rslt, rslt.clDSReestr, rslt.clDSDBF_FOMS, rslt.AccSetParams))
    throw std::runtime_error(rslt.LastError);
  StringList messages;
  const bool passed = xml.CheckBlockData(rslt.clDSDBF_FOMS, messages, false);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < messages.size(); ++i) lines.push_back(messages.text(i));
  EXPECT_EQ(passed, lines.size() == 6) << "the result and the lines of the check disagree";
  return lines;
}

// A finding with the person's text left out ("2, SL_ID: X; Не заполнено поле ..."); header
// lines as they are.
std::vector<std::string> WithoutPersons(const std::vector<std::string>& lines) {
  static const std::regex person{R"(^(\d+, SL_ID: [^ ]*) \(.*\); )"};
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(std::regex_replace(line, person, "$1; "));
  return out;
}

// A decimal text of the files ("152.761") in units of 10^-scale.
std::int64_t Units(const std::string& text, int scale) {
  const auto point = text.find('.');
  const std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (static_cast<int>(fraction.size()) > scale)
    throw std::runtime_error("too many decimals: " + text);
  fraction.resize(static_cast<std::size_t>(scale), '0');
  return std::stoll(whole + fraction);
}

void CollectInjections(const pairtest::Elem& e, std::vector<const pairtest::Elem*>& found) {
  for (const pairtest::Elem& c : e.children) {
    if (c.name == "INJ") found.push_back(&c);
    CollectInjections(c, found);
  }
}

const std::vector<std::string> kAllOk = {"Блок: 'Z' - OK!", "Блок: 'S' - OK!", "Блок: 'U' - OK!",
                                         "Блок: 'N' - OK!", "Блок: 'O' - OK!", "Блок: 'L' - OK!"};

class DemoCheck : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    month_ =
        std::make_unique<testsupport::CalculatedMonth>(testsupport::MonthOptions{.sources = true});
  }
  static void TearDownTestSuite() { month_.reset(); }

  ui::ScriptScope script_;  // the progress windows, and no question expected
  static std::unique_ptr<testsupport::CalculatedMonth> month_;
};

std::unique_ptr<testsupport::CalculatedMonth> DemoCheck::month_;

TEST_F(DemoCheck, EveryAccountOfTheMainJobPassesAndNoErrorListIsWritten) {
  const Rows accounts = XmlAccounts(*month_);
  ASSERT_FALSE(accounts.empty());
  int injectionsSeen = 0;
  for (const auto& a : accounts) {
    const std::string id = a[0].text();
    SCOPED_TRACE(fmt::format("account {} (format {})", id, a[1].text()));
    EXPECT_EQ(CheckAccount(month_->dtMdObj(), id), kAllOk);

    // The road of the main job with the check on: no question whether to write despite
    // missing fields, and no error list.
    const std::filesystem::path out = month_->folder() / ("out-" + id);
    std::filesystem::create_directories(out);
    TDtMdAddr addr{month_->dtMdObj()};
    TDtMdReeRslt rslt{month_->dtMdObj()};
    rslt.SetDtMdAddr(&addr);
    ASSERT_TRUE(rslt.LoadAccountParams(id, "-1")) << rslt.LastError;
    rslt.SetCheckData(true);
    ASSERT_TRUE(rslt.MakeXML(out.string())) << rslt.LastError;
    EXPECT_TRUE(script_->messages().empty());
    EXPECT_TRUE(script_->reports().empty());
    EXPECT_FALSE(std::filesystem::is_empty(out));

    // An injection's sum is its price times its quantity as the file writes them, to the
    // kopeck of the sum's rounding.
    for (const auto& file : std::filesystem::directory_iterator(out)) {
      std::vector<const pairtest::Elem*> injections;
      CollectInjections(pairtest::ReadFile(file.path()), injections);
      for (const pairtest::Elem* inj : injections) {
        ++injectionsSeen;
        const std::int64_t product = Units(inj->at("KV_INJ"), 3) * Units(inj->at("S_INJ"), 6);
        const std::int64_t sum = Units(inj->at("SV_INJ"), 2) * 10'000'000;  // 10^-9 units
        EXPECT_LE(std::llabs(product - sum), 5'000'000)
            << inj->at("KV_INJ") << " x " << inj->at("S_INJ") << " != " << inj->at("SV_INJ");
      }
    }
  }
  EXPECT_GT(injectionsSeen, 0) << "the month's files have no injection";
  script_->verifyDone();
}

// The same month with three gaps in the account of round-the-clock hospital courses: a
// department without its subdivision code and a course without its bed profile (the first
// course), and a referral without its date (the second course).
class DemoCheckGaps : public DemoCheck {};

TEST_F(DemoCheckGaps, TheCheckReportsExactlyTheFieldsLeftEmpty) {
  const Rows account = month_->select(
      "SELECT FIRST 1 A.REEACC_ID FROM REEACCOUNT A WHERE A.REEACC_FMTOUT_ID = 0 AND EXISTS "
      "(SELECT 1 FROM REESTR R WHERE R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1) AND NOT "
      "EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = A.REEACC_ID AND R.PRSCS_CD IS NULL) "
      "ORDER BY 1");
  ASSERT_EQ(account.size(), 1u) << "the month has no account of courses alone";
  const std::string id = account[0][0].text();
  ASSERT_EQ(CheckAccount(month_->dtMdObj(), id), kAllOk) << "the month has gaps already";
  const Rows courses = month_->select(
      "SELECT FIRST 2 UUID_TO_CHAR(R.REE_SL_UUID), R.PRSCS_CD, R.PRSDIR_CD FROM REESTR R WHERE "
      "R.REEACC_ID = ? AND R.PRSSL_CLOSED = 1 ORDER BY R.PRSCS_CD",
      {account[0][0]});
  ASSERT_EQ(courses.size(), 2u);
  const std::string first = courses[0][0].text();
  month_->execute({
      "INSERT INTO PODR (PODR_ID, PODR_CD, PODR_NAME, LPU_ID, PODR_OTD_CD) VALUES (99, '99', 'Без "
      "кода', 1, '199')",
      fmt::format("UPDATE REESTR SET PODR_ID = 99 WHERE REE_SL_UUID = CHAR_TO_UUID('{}')", first),
      fmt::format("UPDATE PERSCURS SET PRFBD_ID = NULL WHERE PRSCS_CD = {}", courses[0][1].text()),
      fmt::format("UPDATE PERSDIR SET PRSDIR_DT = NULL WHERE PRSDIR_CD = {}", courses[1][2].text()),
  });

  EXPECT_EQ(
      WithoutPersons(CheckAccount(month_->dtMdObj(), id)),
      (std::vector<std::string>{
          "Блок: 'Z'",
          "1, SL_ID: ; Не заполнено поле 'NPR_DATE' типа 'У'",
          "Блок: 'S'",
          "1, SL_ID: " + first + "; Не заполнено поле 'LPU_1' типа 'О' (Код подразделения МО)",
          "2, SL_ID: " + first + "; Не заполнено поле 'PROFIL_K' типа 'У'",
          "Блок: 'U' - OK!",
          "Блок: 'N' - OK!",
          "Блок: 'O' - OK!",
          "Блок: 'L' - OK!",
      }));
}

}  // namespace
