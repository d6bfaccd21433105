// Builds the demo clinic of a size, calculates its month as the calculation dialog does and
// writes every stored value of the month (testsupport::MonthDump) to a file, so that two builds
// of the engine can be compared on a large month:
//
//   month_dump SIZE OUT.txt [--sources]   (SIZE 1: the demo month; 20: about 100,000 services;
//                                          --sources: with the courses, cases and psychiatric
//                                          courses of the demo sources)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/sources.h"
#include "demo/visits.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/month_dump.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const bool sources = argc == 4 && std::string_view{argv[3]} == "--sources";
  if (argc != 3 && !sources) {
    std::cerr << "usage: month_dump SIZE OUT.txt [--sources]\n";
    return 2;
  }
  const int size = std::atoi(argv[1]);
  const fs::path folder = fs::temp_directory_path() / fmt::format("month-dump-{}", ::getpid());
  fs::create_directories(folder);
  int rc = 0;
  try {
    demo::createDemoDatabase(folder / "demo.fdb", size, 42);
    if (sources) demo::sources::addToDatabase(folder / "demo.fdb", size, 42);
    db::Attachment attachment = db::Attachment::open((folder / "demo.fdb").string());
    {
      TDtMdObj dtMdObj{attachment};
      TGlbVar& settings = GetGlbVar(dtMdObj);
      GlbVar = &settings;
      if (!settings.Load()) throw std::runtime_error("settings not loaded");
      settings.LoadLPUNames(demo::clinic::kOwnLpuId);
      if (!settings.LoadLPU(settings.LpuID)) throw std::runtime_error("clinic not loaded");
      std::string list;
      {
        db::Transaction tx{attachment, db::Tpb::read()};
        db::Statement kinds{tx,
                            "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND LPU_ID = ? "
                            "AND REEHDITM_LEV = 0 ORDER BY REEHDITM_ID"};
        kinds.execute(tx,
                      {var::Variant{demo::visits::kPeriod}, var::Variant{demo::clinic::kOwnLpuId}});
        while (kinds.fetch()) list += (list.empty() ? "" : ", ") + kinds.value(0).text();
      }
      TDtMdReeIB engine{dtMdObj};
      StringList errors;
      if (!engine.CalcRee(list, true, errors)) throw std::runtime_error(engine.LastError());
      std::ofstream out{argv[2]};
      for (const auto& line : testsupport::MonthDump(attachment, demo::visits::kPeriod))
        out << line << '\n';
      GlbVar = nullptr;
      FreeGlbVar();
    }
  } catch (const std::exception& e) {
    std::cerr << "month_dump: " << e.what() << '\n';
    rc = 1;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return rc;
}
