// The XML road on the calculated demo month with all sources: every account of an XML format is
// written through MakeXML and read back by libxml2 apart from the writer (structure, encoding),
// each file's sums compared with the database, and the files of the month together reach every
// federal branch of the writer: oncology cases, newborns, representatives, referrals, implants
// and drugs. One demo database per test process, calculated once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "demo/visits.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/dm_xml.h"
#include "output/xml/pair_reader.h"
#include "support/calculated/calculated_month.h"

namespace {

namespace fs = std::filesystem;
using pairtest::Elem;
using testsupport::Rows;

// Kopecks of a file's money text ("1234.50").
std::int64_t Kopecks(const std::string& text) {
  const auto point = text.find('.');
  if (point == std::string::npos || text.size() != point + 3)
    throw std::runtime_error("not a sum with two decimals: '" + text + "'");
  return std::stoll(text.substr(0, point)) * 100 + std::stoll(text.substr(point + 1));
}

// Every element named `name` below `e`, at any depth.
void Collect(const Elem& e, const std::string& name, std::vector<const Elem*>& found) {
  for (const Elem& c : e.children) {
    if (c.name == name) found.push_back(&c);
    Collect(c, name, found);
  }
}
std::vector<const Elem*> Below(const Elem& e, const std::string& name) {
  std::vector<const Elem*> found;
  Collect(e, name, found);
  return found;
}

class DemoFederalFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    month_ =
        std::make_unique<testsupport::CalculatedMonth>(testsupport::MonthOptions{.sources = true});
  }
  static void TearDownTestSuite() { month_.reset(); }

  static Rows Select(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    return month_->select(sql, params);
  }
  static TDtMdObj& dtMdObj() { return month_->dtMdObj(); }
  static const std::filesystem::path& folder() { return month_->folder(); }

  static std::unique_ptr<testsupport::CalculatedMonth> month_;
};

std::unique_ptr<testsupport::CalculatedMonth> DemoFederalFiles::month_;

TEST_F(DemoFederalFiles, EveryXmlAccountIsWrittenAndEveryBranchIsReached) {
  // The main job's XML accounts (scripts/demo-xml-accounts.sql).
  const Rows accounts = Select(
      "SELECT A.REEACC_ID, A.REEACC_SM, A.REEACC_FMTOUT_ID, A.REEACC_FILENAME, "
      "A.REEACC_FILENAME_PREF FROM REEACCOUNT A "
      "JOIN REEHDITM K ON K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = ? AND "
      "A.REEACC_FMTOUT_ID IN (0, 5, 8) AND EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = "
      "A.REEACC_ID AND R.PRSSL_CLOSED = 1) AND NOT EXISTS (SELECT 1 FROM REESTR R WHERE "
      "R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1 AND R.PRSSL_ID IS NOT NULL AND "
      "R.PRSINS_ID IS NULL) ORDER BY "
      "A.REEACC_ID",
      {demo::visits::kPeriod});
  ASSERT_FALSE(accounts.empty());
  std::set<std::int64_t> formats;
  // How many of each branch the files of the month hold.
  std::map<std::string, int> reached;
  for (const auto& a : accounts) {
    const std::string id = a[0].text();
    SCOPED_TRACE("account " + id);
    formats.insert(a[2].asInt());
    const fs::path out = folder() / ("out-" + id);
    fs::create_directories(out);
    TDtMdAddr addr{dtMdObj()};
    TDtMdReeRslt rslt{dtMdObj()};
    rslt.SetDtMdAddr(&addr);
    ASSERT_TRUE(rslt.LoadAccountParams(id, "-1")) << rslt.LastError;
    ASSERT_TRUE(rslt.MakeXML(out.string())) << rslt.LastError;
    const XmlPairPaths paths = XmlFilePaths(out.string(), a[3].text(), a[4]);
    const Elem h = pairtest::ReadFile(paths.h);
    const Elem l = pairtest::ReadFile(paths.l);

    // The account's total in the header and as the sum of its cases.
    const std::int64_t total = a[1].asDecimal(2).units;
    ASSERT_TRUE(h.one("SCHET"));
    EXPECT_EQ(Kopecks(h.one("SCHET")->at("SUMMAV")), total);
    std::int64_t cases = 0;
    std::set<std::string> hIds, lIds;
    for (const Elem* zap : h.all("ZAP")) {
      ASSERT_TRUE(zap->one("Z_SL"));
      const Elem& zsl = *zap->one("Z_SL");
      const std::int64_t sumv = Kopecks(zsl.at("SUMV"));
      cases += sumv;
      std::int64_t parts = 0;
      for (const Elem* sl : zsl.all("SL")) parts += Kopecks(sl->at("SUM_M"));
      EXPECT_EQ(parts, sumv) << "case " << zsl.at("IDCASE");
      const Elem* pacient = zap->one("PACIENT");
      ASSERT_TRUE(pacient);
      hIds.insert(pacient->at("ID_PAC"));
      if (pacient->has("NOVOR") && pacient->at("NOVOR") != "0") ++reached["NOVOR"];
    }
    EXPECT_EQ(cases, total);
    for (const Elem* p : l.all("PERS")) {
      lIds.insert(p->at("ID_PAC"));
      if (p->has("FAM_P") || p->has("IM_P")) ++reached["representative"];
    }
    EXPECT_EQ(hIds, lIds);
    for (const char* branch : {"ONK_SL", "NAPR", "MED_DEV", "LEK_PR"})
      reached[branch] += static_cast<int>(Below(h, branch).size());
  }
  EXPECT_TRUE(formats.count(0) && formats.count(5)) << "an OMS and a malignant-tumour account";
  for (const char* branch : {"ONK_SL", "NOVOR", "representative", "NAPR", "MED_DEV", "LEK_PR"})
    EXPECT_GT(reached[branch], 0) << branch;
}

}  // namespace
