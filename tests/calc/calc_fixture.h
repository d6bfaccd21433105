// A small clinic for the calculation tests: one database per test with a clinic, payment types,
// regions, insurers, a few services, a doctor with a staff set, a department and an OMS kind of
// March 2024; helpers to add visits and read rows back; a host exception handler that records.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/dm_ree_ib.h"
#include "calc/kind/progress.h"
#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace calctest {

inline var::Date D(int day, int month = 3, int year = 2024) {
  return var::Date::fromYmd(year, month, day);
}

// Services of the fixture (USL_CD).
inline constexpr int kVisitUsl = 1001;   // outpatient visit, group 3, selection code 1
inline constexpr int kTeleUsl = 1002;    // telemedicine
inline constexpr int kDentalUsl = 1003;  // labour units, priced by work
inline constexpr int kCourseUsl = 1004;  // billed by the course loader (selection code 2)
inline constexpr int kChildUsl = 1005;   // a child service with labour units
inline constexpr int kOmsKind = 10;      // REEHDITM_ID of the OMS kind of March 2024

// The host's exception handler, recording what it receives.
struct HostHandler {
  std::vector<std::string> messages;
  HostHandler() {
    app::Application::instance().setExceptionHandler(
        [](void* context, void*, const ReeError* error) {
          static_cast<HostHandler*>(context)->messages.push_back(error->message);
        },
        this);
  }
  ~HostHandler() { app::Application::instance().reset(); }
};

class CalcDb : public ::testing::Test {
 protected:
  CalcDb();
  ~CalcDb() override;

  // Runs one statement in a transaction of its own, committed at once.
  void Sql(const std::string& sql, std::initializer_list<var::Variant> params = {});
  // The rows of a SELECT in a transaction of its own, each value as it was read.
  std::vector<std::vector<var::Variant>> Select(const std::string& sql,
                                                std::initializer_list<var::Variant> params = {});
  // Every column of the kind's REESTR rows, one text per row in a fixed order: what must stay
  // byte for byte when a calculation fails.
  std::vector<std::string> RegistrySnapshot(int kindId);
  // The kind's sum, its source marks and its accounts' sums, as texts.
  std::vector<std::string> KindSnapshot(int kindId);

  // A visit and its services.
  void Visit(int vismd, int prs, var::Date date, var::Variant parent = {});
  void Service(int visusl, int vismd, int usl, var::Variant tpp = 1, int cnt = 1, double qty = 1.0);
  void Diagnosis(int visds, int visusl, const std::string& ds, int dstp = 1);
  void Policy(int id, int prs, int tpp, int insurer);
  // Two patients' visits of the month (the second one's insurer of another region): three
  // services with their diagnoses, billed 1 + 2 + 1 units.
  void TwoVisitMonth();

  // The fixture's OMS kind, loaded.
  TReeHdItmParam LoadKind(int id = kOmsKind);

  testsupport::TestDatabase database;
  TDtMdObj dtMdObj{database.attachment()};
  TGlbVar settings{dtMdObj};
  TDtMdReeIB engine{dtMdObj};
  StringList errList;
};

// Records the progress calls as texts: "log:<text>", "log:<time>" for an elapsed time,
// "caption:<text>", "bar", "overall"; `onCheck` runs at each test of the cancel flag.
struct RecordingSink : ProgressSink {
  std::vector<std::string> events;
  std::function<void(int)> onCheck;  // receives the number of the check, from 1
  int checks = 0;

  void logLine(const std::string& text) override;
  void kindCaption(const std::string& text) override { events.push_back("caption:" + text); }
  void stepKind() override { events.push_back("bar"); }
  void stepOverall() override { events.push_back("overall"); }
  void processEvents() override {
    ++checks;
    if (onCheck) onCheck(checks);
  }
};

// A step made of a function, for the stand-ins of the tests.
struct FunctionStep : KindStep {
  explicit FunctionStep(std::function<void(KindRun&)> body) : body(std::move(body)) {}
  void Run(KindRun& run) override { body(run); }
  std::function<void(KindRun&)> body;
};
inline std::unique_ptr<KindStep> StepOf(std::function<void(KindRun&)> body) {
  return std::make_unique<FunctionStep>(std::move(body));
}

// Stand-ins for the steps of other modules: each records its call; prices are 100.00 a unit,
// binding puts the kind's unbound billable rows on the group's account, account sums total it.
struct RecordingSteps {
  std::vector<std::string> calls;
  void Install(TDtMdReeIB& engine);
};

}  // namespace calctest
