// The calculation dialog's cost: the demo month (every kind of 2024.03) calculated through
// CalcRee with the scripted front end, against the engine alone calculating the same kinds on a
// copy of the same month in the same run. Each pair runs on two fresh copies, in alternating
// order; the median of the pairs' ratios is the figure.
//
//   bench_calc_dialog [SERVICES [SCHEMA_DIR]]      // 100,000 visit services by default
//
// Last line: "calc_dialog ratio X.XX target 1.05".
#include <array>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calc/dialogs/dialog_front_end.h"
#include "calc/dialogs/text_front_end.h"
#include "calc_bench.h"
#include "data/lookup.h"
#include "data/string_list.h"
#include "platform/ui/terminal_front_end.h"
#include "reestr/prm.h"
#include "shell/calc_requests.h"

namespace {

constexpr int kPairs = 5;
constexpr std::int32_t kPeriod = 202403;

using calcbench::Clock;
using calcbench::Seconds;

// The month's level-0 kinds as the dialog ticks them all: "3, 1, 2" in payment-type order.
std::string MonthKinds(db::Attachment& attachment) {
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement kinds{tx,
                      "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND LPU_ID = 1 AND "
                      "REEHDITM_LEV = 0 AND REEHDITM_CLOSED = 0 ORDER BY TPP_CD"};
  kinds.execute(tx, {var::Variant{kPeriod}});
  std::string list;
  while (kinds.fetch()) list += (list.empty() ? "" : ", ") + kinds.value(0).text();
  return list;
}

// The engine alone on the kinds of the month.
double EngineAlone(const std::filesystem::path& file, std::string& kinds) {
  auto attachment = db::Attachment::open(file.string());
  TDtMdObj dtMdObj{attachment};
  const calcbench::ClinicSettings settings{dtMdObj};
  TDtMdReeIB engine{dtMdObj};
  kinds = MonthKinds(attachment);
  StringList errors;
  const auto start = Clock::now();
  if (!engine.CalcRee(kinds, true, errors)) throw std::runtime_error(engine.LastError());
  return Seconds(Clock::now() - start);
}

// The same kinds through CalcRee: the dialog shown by the scripted front end, which ticks every
// kind, calculates, closes and declines the error list. `kinds` receives what the dialog left in
// CalcKinds.
double ThroughCalcRee(const std::filesystem::path& file, std::string& kinds) {
  auto attachment = db::Attachment::open(file.string());
  TDtMdObj dtMdObj{attachment};
  const calcbench::ClinicSettings settings{dtMdObj};
  TDtMdLookup lookup;
  DtMdLookup = &lookup;
  TDtMdReeIB engine{dtMdObj};
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  prm.setDefaults();
  prm.setPeriod(kPeriod);
  prm.setCalcKinds("");
  std::istringstream script{"period 2024.03\ntick all\ncalc\nclose\nno\n"};
  std::ostringstream transcript;
  const ui::Terminal terminal{script, transcript};
  double seconds = 0;
  {
    ui::FrontEndScope<ui::FrontEnd> boxes{std::make_unique<ui::TerminalFrontEnd>(terminal)};
    ui::FrontEndScope<dialogs::CalcDialogFrontEnd> dialog{
        std::make_unique<dialogs::TextDialogFrontEnd>(terminal)};
    const auto start = Clock::now();
    reestr::CalcReeRequest(dtMdObj, engine, prm, 0);
    seconds = Seconds(Clock::now() - start);
  }
  DtMdLookup = nullptr;
  kinds = prm.CalcKinds();
  if (transcript.str().find("Расчет реестра завершен") == std::string::npos)
    throw std::runtime_error("the dialog did not calculate:\n" + transcript.str());
  return seconds;
}

using calcbench::Median;

}  // namespace

int main(int argc, char** argv) {
  try {
    const calcbench::DemoMonth month{argc, argv, "calc-dialog"};
    std::vector<double> dialogs, engines, ratios;
    for (int pair = 0; pair < kPairs; ++pair) {
      const auto dialogFile = month.Copy("dialog");
      const auto engineFile = month.Copy("engine");
      std::string dialogKinds, engineKinds;
      double dialog = 0, engine = 0;
      if (pair % 2 == 0) {
        dialog = ThroughCalcRee(dialogFile, dialogKinds);
        engine = EngineAlone(engineFile, engineKinds);
      } else {
        engine = EngineAlone(engineFile, engineKinds);
        dialog = ThroughCalcRee(dialogFile, dialogKinds);
      }
      if (dialogKinds != engineKinds)
        throw std::runtime_error("the dialog calculated " + dialogKinds + ", the engine " +
                                 engineKinds);
      std::filesystem::remove(dialogFile);
      std::filesystem::remove(engineFile);
      dialogs.push_back(dialog);
      engines.push_back(engine);
      ratios.push_back(dialog / engine);
      std::cout << fmt::format(
          "pair {}: kinds {}: through CalcRee {:.3f} s, engine {:.3f} s, "
          "ratio {:.3f}\n",
          pair + 1, engineKinds, dialog, engine, ratios.back());
    }
    std::cout << fmt::format("median of {} pairs: through CalcRee {:.3f} s, engine {:.3f} s\n",
                             kPairs, Median(dialogs), Median(engines));
    std::cout << fmt::format("calc_dialog ratio {:.2f} target 1.05\n", Median(ratios));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "calc_dialog: " << e.what() << "\n";
    return 1;
  }
}
