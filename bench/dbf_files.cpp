// The block-layout DBF file of the largest account of a calculated month of 100,000 visit
// services (formats 0, 4, 5, 8). First the writer alone: its block dataset, filled once by the
// record builders, copied into the DBF table and written under a temporary name, against a
// baseline in the same run that formats the same records with a plain loop straight from the
// same dataset into one buffer and writes it with fwrite; both files must hold the same bytes.
// Pairs alternate which goes first; the median of the pairs' ratios counts. Then the whole
// MakeDBF of that account against its registry dataset preparation (PrepareReeDataSet) in the
// same run, with the split: registry dataset, record builders, writer; and the territorial
// MakeDBF2 of the same account for comparison.
//
//   bench_dbf_files [SERVICES [PAIRS]]   // 100000 services, 5 pairs
//
// Last line: "dbf_files ratio X.XX target 1.30; make_dbf ratio Y.YY target 2.50".
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "calc_bench.h"
#include "data/dm_addr.h"
#include "output/result/dbf_layouts.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/dm_xml.h"
#include "platform/text/encoding.h"

namespace {

namespace fs = std::filesystem;
using calcbench::Clock;
using calcbench::Seconds;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

double TimeModule(ds::MemDataSet& blocks, const fs::path& file) {
  const auto t0 = Clock::now();
  const dbf::Table table = BlockDbfTable(blocks);
  dbf::writeTable(file, table);
  return Seconds(Clock::now() - t0);
}

// The same bytes by a plain loop: header and descriptors once, then every field formatted in
// place, the whole buffer written with fwrite.
double TimeBaseline(ds::MemDataSet& blocks, const fs::path& file) {
  const auto t0 = Clock::now();
  const std::vector<dbf::Column>& cols = BlockDbfLayout();
  std::vector<int> source;
  int length = 1;
  for (const dbf::Column& c : cols) {
    const int i = blocks.fieldIndex(c.name);
    source.push_back(i >= 0 && blocks.fieldName(i) == c.name ? i : -1);
    length += c.width;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(blocks.recordCount());
  const std::size_t header = 32 + 32 * cols.size() + 1;
  std::string out(header, '\0');
  const var::Date today = var::Date::today();
  out[0] = 3;
  out[1] = static_cast<char>(today.year() - 1900);
  out[2] = static_cast<char>(today.month());
  out[3] = static_cast<char>(today.day());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(count >> (8 * i));
  out[8] = static_cast<char>(header & 0xFF);
  out[9] = static_cast<char>(header >> 8);
  out[10] = static_cast<char>(length & 0xFF);
  out[11] = static_cast<char>(length >> 8);
  out[29] = 0x26;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    out.replace(32 + 32 * i, cols[i].name.size(), cols[i].name);
    out[32 + 32 * i + 11] = static_cast<char>(cols[i].type);
    out[32 + 32 * i + 16] = static_cast<char>(cols[i].width);
    out[32 + 32 * i + 17] = static_cast<char>(cols[i].decimals);
  }
  out[header - 1] = 0x0D;
  out.reserve(header + static_cast<std::size_t>(count) * length + 1);
  for (blocks.first(); !blocks.eof(); blocks.next()) {
    out += ' ';
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const dbf::Column& c = cols[i];
      const var::Variant v = source[i] < 0 ? var::Variant{} : blocks.value(source[i]);
      if (v.isNull()) {
        out.append(c.width, ' ');
      } else if (c.type == dbf::Type::Character) {
        const std::string t =
            text::toCp866(text::left(v.isDateLike() ? v.asDate().text() : v.text(), c.width));
        out += t;
        out.append(c.width - t.size(), ' ');
      } else if (c.type == dbf::Type::Date) {
        const var::Date d = v.asDate();
        out += fmt::format("{:04}{:02}{:02}", d.year(), d.month(), d.day());
      } else {
        out += dbf::formatNumber(v, c.width, c.decimals);
      }
    }
  }
  out += '\x1A';
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + file.string());
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return Seconds(Clock::now() - t0);
}

class TimedRslt : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;
  double prepare = 0;
  bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) override {
    const auto t0 = Clock::now();
    const bool ok = TDtMdReeRslt::PrepareReeDataSet(dataSet, total);
    prepare = Seconds(Clock::now() - t0);
    return ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int services = argc > 1 ? std::stoi(argv[1]) : 100000;
  const int pairs = argc > 2 ? std::stoi(argv[2]) : 5;
  const fs::path root = fs::temp_directory_path() / fmt::format("bench_dbf_files_{}", ::getpid());
  fs::create_directories(root);
  try {
    const calcbench::DemoMonth month{services, REESTR_SCHEMA_DIR, "dbf-files"};
    auto attachment = db::Attachment::open(month.file().string());
    TDtMdObj dtMdObj{attachment};
    const calcbench::ClinicSettings settings{dtMdObj};
    calcbench::CalculateMonth(attachment, dtMdObj);
    std::string account, rows;
    {
      db::Transaction tx{attachment, db::Tpb::read()};
      db::Statement st{
          tx, fmt::format("SELECT FIRST 1 A.REEACC_ID, COUNT(*) FROM REEACCOUNT A JOIN REEHDITM K "
                          "ON K.REEHDITM_ID = A.REEHDITM_ID JOIN REESTR R ON R.REEACC_ID = "
                          "A.REEACC_ID AND R.PRSSL_CLOSED = 1 WHERE K.REEHD_ID = {} AND "
                          "A.REEACC_FMTOUT_ID IN (0, 4, 5, 8) GROUP BY 1 ORDER BY 2 DESC",
                          demo::visits::kPeriod)};
      st.execute(tx);
      if (!st.fetch()) throw std::runtime_error("the month has no account with DBF files");
      account = st.value(0).text();
      rows = st.value(1).text();
    }
    TDtMdAddr addr{dtMdObj};

    // The whole MakeDBF, and the registry dataset it prepares.
    TimedRslt rslt{dtMdObj};
    rslt.SetDtMdAddr(&addr);
    const auto t0 = Clock::now();
    if (!rslt.LoadAccountParams(account, "-1") || !rslt.MakeDBF(root.string()))
      throw std::runtime_error("MakeDBF: " + rslt.LastError);
    const double whole = Seconds(Clock::now() - t0);
    const double builders = Seconds(rslt.LastDbfTimes.build);
    const double writer = Seconds(rslt.LastDbfTimes.write);
    std::cout << fmt::format(
        "MakeDBF of account {} ({} registry rows): {:.3f} s; registry dataset {:.3f} s, record "
        "builders {:.3f} s, writer {:.3f} s\n",
        account, rows, whole, rslt.prepare, builders, writer);

    // The territorial file of the same account, its record reading by the account set.
    {
      TimedRslt tfoms{dtMdObj};
      tfoms.SetDtMdAddr(&addr);
      const auto t1 = Clock::now();
      if (!tfoms.LoadAccountParams(account, "-1") || !tfoms.MakeDBF2(root.string()))
        std::cout << "MakeDBF2: " << tfoms.LastError << "\n";
      const double all = Seconds(Clock::now() - t1);
      std::cout << fmt::format(
          "MakeDBF2 of account {}: {:.3f} s; registry dataset {:.3f} s, records and writer "
          "{:.3f} s\n",
          account, all, tfoms.prepare, all - tfoms.prepare);
    }

    // The writer alone on the block dataset of that account.
    TDtMdReeRslt filled{dtMdObj};
    filled.SetDtMdAddr(&addr);
    var::Decimal total;
    TDtMdXML xml;
    if (!filled.LoadAccountParams(account, "-1") ||
        !filled.PrepareReeDataSet(filled.clDSReestr, total) ||
        !xml.PrepareBlockDataSet(filled.clDSDBF_FOMS))
      throw std::runtime_error("block dataset: " + filled.LastError + xml.LastError);
    class Builder : public TDtMdReeRslt {
     public:
      using TDtMdReeRslt::TDtMdReeRslt;
      bool Build(ds::MemDataSet& ree, ds::MemDataSet& blocks, const TReeAccSetParams& p) {
        return BuildRecOMSBlocks(ree, blocks, p);
      }
    } builder{dtMdObj};
    if (!builder.Build(filled.clDSReestr, filled.clDSDBF_FOMS, filled.AccSetParams))
      throw std::runtime_error("record builders: " + builder.LastError);
    std::cout << fmt::format("block dataset: {} rows; peak memory {:.1f} MB\n",
                             filled.clDSDBF_FOMS.recordCount(), calcbench::PeakMemoryMb());
    TimeModule(filled.clDSDBF_FOMS, root / "module.DBF");
    TimeBaseline(filled.clDSDBF_FOMS, root / "baseline.DBF");
    std::vector<double> ratios;
    for (int p = 0; p < pairs; ++p) {
      double module = 0, baseline = 0;
      if (p % 2 == 0) {
        module = TimeModule(filled.clDSDBF_FOMS, root / "module.DBF");
        baseline = TimeBaseline(filled.clDSDBF_FOMS, root / "baseline.DBF");
      } else {
        baseline = TimeBaseline(filled.clDSDBF_FOMS, root / "baseline.DBF");
        module = TimeModule(filled.clDSDBF_FOMS, root / "module.DBF");
      }
      ratios.push_back(module / baseline);
      std::cout << fmt::format("pair {}: writer {:.3f} s, baseline {:.3f} s, ratio {:.2f}\n", p + 1,
                               module, baseline, module / baseline);
    }
    const std::string a = Bytes(root / "module.DBF"), b = Bytes(root / "baseline.DBF");
    if (a != b) throw std::runtime_error("the writer and the baseline write different files");
    std::cout << fmt::format("{:.1f} MB, the same bytes in both; peak memory {:.1f} MB\n",
                             static_cast<double>(a.size()) / 1e6, calcbench::PeakMemoryMb());
    fs::remove_all(root);
    std::cout << fmt::format(
        "dbf_files ratio {:.2f} target 1.30; make_dbf ratio {:.2f} target 2.50\n",
        calcbench::Median(ratios), whole / rslt.prepare);
    return 0;
  } catch (const std::exception& e) {
    fs::remove_all(root);
    std::cerr << "dbf_files failed: " << e.what() << "\n";
    return 1;
  }
}
