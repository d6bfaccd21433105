#include "shell/reeintfobj.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "calc/engine/dm_ree_ib.h"
#include "common/errors/application.h"
#include "common/form_scale.h"
#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/lookup.h"
#include "output/reports/ree_reports.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/transaction.h"
#include "platform/ui/service.h"
#include "shell/calc_requests.h"
#include "shell/output_requests.h"
#include "shell/sheet_requests.h"
#include "shell/report_requests.h"

namespace reestr {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);  // E_NOINTERFACE
constexpr int32_t kPointer = static_cast<int32_t>(0x80004003u);      // E_POINTER

// {00000000-0000-0000-C000-000000000046} in memory order.
constexpr unsigned char kIUnknownIid[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
constexpr unsigned char kNullIid[16] = {};

int failAtStep = 0;

// Marks the start of a construction step; throws there when a test asked for it.
void step(int number) {
  if (failAtStep == number) {
    throw std::runtime_error("TReeIntfObj: сбой при создании на шаге " + std::to_string(number) +
                             " (тестовый)");
  }
}

constexpr const char* kAnotherIsLive =
    "в процессе уже есть действующий интерфейс модуля реестра; модуль работает с одним "
    "интерфейсом за раз: освободите прежний (Release) и создайте интерфейс заново";

}  // namespace

const TReeIntfObj* TReeIntfObj::liveObject_ = nullptr;

namespace testing {
void failConstructionAtStep(int step) {
  failAtStep = step;
}
}  // namespace testing

TReeIntfObj::TReeIntfObj(std::uint8_t* prm, ReeHostVariant hostData) noexcept {
  // Even an object whose construction fails below owns the process's settings and lookups.
  liveObject_ = this;
  try {
    construct(prm, hostData);
    constructed_ = true;
  } catch (...) {
    // The host still gets the object; its methods see that it is incomplete.
    report();
  }
}

TReeIntfObj::TReeIntfObj(RefusedTag, ReeExceptionHandler onException,
                         void* exceptionContext) noexcept
    : refused_(true), refusedHandler_(onException), refusedContext_(exceptionContext) {}

std::unique_ptr<TReeIntfObj> TReeIntfObj::Refused(ReeExceptionHandler onException,
                                                  void* exceptionContext) noexcept {
  std::unique_ptr<TReeIntfObj> object{new TReeIntfObj(RefusedTag{}, onException, exceptionContext)};
  app::reportTo(onException, exceptionContext,
                std::runtime_error(std::string("CREATEREEINTF: ") + kAnotherIsLive));
  return object;
}

void TReeIntfObj::report() const noexcept {
  if (!refused_) {
    app::Application::instance().handleException(std::current_exception());
    return;
  }
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    app::reportTo(refusedHandler_, refusedContext_, e);
  } catch (...) {
    app::reportTo(refusedHandler_, refusedContext_, std::runtime_error("Неизвестная ошибка"));
  }
}

void TReeIntfObj::construct(std::uint8_t* prm, ReeHostVariant hostData) {
  step(1);  // the database component: no attachment until SetDBHandle
  database_ = std::make_unique<db::Attachment>(db::Attachment::adopt(0));
  step(2);
  dtMdObj_ = std::make_unique<TDtMdObj>(*database_);
  step(3);  // the settings object, which reads nothing until SetDBHandle
  GlbVar = &GetGlbVar(*dtMdObj_);
  step(4);
  if (prm == nullptr) throw std::invalid_argument("CREATEREEINTF: хост не передал TReestrPrm");
  prm_ = TReestrPrm{prm};
  step(5);
  hostData_ = ReeHostVariant{1, {0, 0, 0}, 0};
  if (hostData.vt != 1) hostData_ = hostData;
  step(6);
  addr_ = std::make_unique<TDtMdAddr>(*dtMdObj_);
  step(7);
  lookup_ = std::make_unique<TDtMdLookup>();
  DtMdLookup = lookup_.get();
  step(8);
  rslt_ = std::make_unique<TDtMdReeRslt>(*dtMdObj_);
  rslt_->SetUseBDE(prm_.UseBDE());
  rslt_->SetDtMdAddr(addr_.get());
  step(9);  // the engine TDtMdReeIB (its extension TDtMdReeIBExt comes with the dialog)
  engine_ = std::make_unique<TDtMdReeIB>(*dtMdObj_);
  step(10);
  helpContext_ = 0;
  priceErrors_.clear();
  step(11);
  FormScaleM = prm_.ScaleM();
  FormScaleD = prm_.ScaleD();
}

TReeIntfObj::~TReeIntfObj() {
  if (refused_) return;  // it holds nothing; the live object's globals are not its own
  if (liveObject_ == this) liveObject_ = nullptr;
  try {
    priceErrors_.clear();
    releaseAttachment();
  } catch (...) {
    report();
  }
  // The members go in the reverse order of their creation; each owner's destructor is quiet.
  reports_.reset();
  rslt_.reset();
  addr_.reset();
  if (DtMdLookup == lookup_.get()) DtMdLookup = nullptr;
  lookup_.reset();
  engine_.reset();
  dtMdObj_.reset();
  FreeGlbVar();
  database_.reset();
  try {
    ui::frontEnd().processEvents();
    auto& application = app::Application::instance();
    // The dialogs belonged to the host's window, which may go away after this release.
    if (application.window() != nullptr) {
      ui::FrontEnds<ui::FrontEnd>::install(nullptr);
      RemoveDialogFrontEnds();
    }
    application.setWindow(nullptr);
  } catch (...) {
    report();
  }
}

int32_t TReeIntfObj::QueryInterface(const void* iid, void** object) {
  try {
    if (object == nullptr) return kPointer;
    *object = nullptr;
    if (iid == nullptr) return kPointer;
    if (std::memcmp(iid, kNullIid, 16) != 0 && std::memcmp(iid, kIUnknownIid, 16) != 0) {
      return kNoInterface;
    }
    AddRef();
    *object = static_cast<IReeIntf*>(this);
    return kOk;
  } catch (...) {
    report();
    return kNoInterface;
  }
}

uint32_t TReeIntfObj::AddRef() {
  return ++refCount_;
}

uint32_t TReeIntfObj::Release() {
  if (refCount_ == 0) return 0;  // a release too many: nothing left to free
  const uint32_t left = --refCount_;
  if (left == 0) {
    std::unique_ptr<TReeIntfObj> self{this};  // the last reference: the object goes
  }
  return left;
}

void TReeIntfObj::releaseAttachment() {
  if (!attached_) return;
  attached_ = false;
  std::exception_ptr failure;
  // Roll back first: nothing the module wrote is committed implicitly.
  try {
    dtMdObj_->WriteTransaction().rollback();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    auto& read = dtMdObj_->ReadTransaction();
    if (read.active()) read.commit();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    // The statements prepared on this attachment belong to it: drop them with it.
    dtMdObj_->WriteSQL().Unprepare();
    dtMdObj_->ReadSQL().Unprepare();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  *database_ = db::Attachment::adopt(0);  // lets go without detaching
  if (failure) std::rethrow_exception(failure);
}

bool TReeIntfObj::LoadSettings() {
  // Each load reports its own failure to the host's handler. The common load's result does not
  // count; a missing or disabled clinic leaves LpuID -1, whose rows (the common ones) are then
  // read as the clinic's.
  GlbVar->Load();
  GlbVar->LoadLPUNames(prm_.LpuID());
  const bool loaded = GlbVar->LoadLPU(GlbVar->LpuID);
  // The loads started the read transaction; it starts again when a request reads, so nothing
  // stays open on the host's attachment between calls.
  auto& read = dtMdObj_->ReadTransaction();
  if (read.active()) read.commit();
  return loaded;
}

void TReeIntfObj::requireReady(const char* method, bool needsDatabase) const {
  if (refused_) throw std::runtime_error(std::string(method) + ": " + kAnotherIsLive);
  if (!constructed_) {
    throw std::runtime_error(std::string(method) +
                             ": модуль не создан полностью (ошибка при создании интерфейса)");
  }
  if (needsDatabase && !attached_) {
    throw std::runtime_error(std::string(method) +
                             ": база данных не подключена (сначала вызовите SetDBHandle)");
  }
}

template <typename Work>
bool TReeIntfObj::request(const char* method, bool needsDatabase, Work&& work) noexcept {
  try {
    requireReady(method, needsDatabase);
    return work();
  } catch (...) {
    report();
    return false;
  }
}

bool TReeIntfObj::SetDBHandle(uint32_t db_handle) {
  return request("SetDBHandle", false, [&] {
    if (db_handle == 0) {
      throw std::invalid_argument("SetDBHandle: хост передал пустой дескриптор базы данных");
    }
    // The previous attachment keeps nothing of ours: both transactions end before it goes.
    // A failure there is reported, and the new attachment is adopted all the same.
    try {
      releaseAttachment();
    } catch (...) {
      report();
    }
    dbHandle_ = db_handle;
    *database_ = db::Attachment::adopt(db_handle);
    attached_ = true;
    return LoadSettings();
  });
}

void TReeIntfObj::SetHelpContext(int32_t context) {
  request("SetHelpContext", false, [&] {
    helpContext_ = context;
    return true;
  });
}

bool TReeIntfObj::notBuilt(const char* method, const char* what) noexcept {
  return request(method, true,
                 [&]() -> bool { throw std::runtime_error(std::string(method) + ": " + what); });
}

// The requests of slots 5 to 24. Each fails with a clear text until its work is built.
bool TReeIntfObj::CalcRee() {
  return request("CalcRee", true,
                 [&] { return CalcReeRequest(*dtMdObj_, *engine_, prm_, helpContext_); });
}
TReeReports& TReeIntfObj::reports() {
  if (!reports_) reports_ = std::make_unique<TReeReports>(*rslt_);
  return *reports_;
}
void TReeIntfObj::PrintAccountsRegister() {
  request("PrintAccountsRegister", true, [&] {
    PrintAccountsRegisterRequest(*rslt_, reports(), prm_);
    return true;
  });
}
void TReeIntfObj::MakeDBF() {
  request("MakeDBF", true, [&] {
    MakeDBFRequest(*rslt_, prm_);
    return true;
  });
}
void TReeIntfObj::MakeDBF2() {
  request("MakeDBF2", true, [&] {
    MakeDBF2Request(*rslt_, prm_);
    return true;
  });
}
void TReeIntfObj::MakeXML() {
  request("MakeXML", true, [&] {
    MakeXMLRequest(*rslt_, prm_);
    return true;
  });
}
bool TReeIntfObj::MakeExcel() {
  return request("MakeExcel", true, [&] { return MakeExcelRequest(*rslt_, prm_, false); });
}
bool TReeIntfObj::MakeExcel2() {
  return request("MakeExcel2", true, [&] { return MakeExcelRequest(*rslt_, prm_, true); });
}
bool TReeIntfObj::SubstReeType() {
  return request("SubstReeType", true, [&] { return SubstReeTypeRequest(*engine_, prm_); });
}
bool TReeIntfObj::SubstPrices() {
  return request("SubstPrices", true,
                 [&] { return SubstPricesRequest(*engine_, prm_, priceErrors_); });
}
bool TReeIntfObj::CorrectRounding() {
  return request("CorrectRounding", true, [&] { return CorrectRoundingRequest(*engine_, prm_); });
}
bool TReeIntfObj::FillAccountItems() {
  return request("FillAccountItems", true, [&] {
    rslt_->AccSetParams.ReeAccID = prm_.ReeAccID();
    rslt_->AccSetParams.ReeAccIDList = prm_.ReeAccIDList();
    rslt_->AccSetParams.FmtOutID = prm_.FmtOutID();
    if (!rslt_->FillAccountItems()) throw std::runtime_error(rslt_->LastError);
    return true;
  });
}
bool TReeIntfObj::SubstAccountType() {
  return request("SubstAccountType", true, [&] { return SubstAccountTypeRequest(*engine_, prm_); });
}
bool TReeIntfObj::MakePrsIdentXML() {
  return request("MakePrsIdentXML", true, [&] {
    return MakePrsIdentXMLRequest(*rslt_, prm_, GlbVar->TPP_CD_OMS, GlbVar->TPP_CD_BUDGET);
  });
}
bool TReeIntfObj::MakePrsIdentXls() {
  return request("MakePrsIdentXls", true, [&] { return MakePrsIdentXlsRequest(*rslt_, prm_); });
}
bool TReeIntfObj::PrintReeHdVisMdReport() {
  return request("PrintReeHdVisMdReport", true, [&] {
    return HeaderReportRequest(*rslt_, reports(), prm_, &TReeReports::OpenReeHdVisMdData);
  });
}
bool TReeIntfObj::PrintReeHdReport() {
  return request("PrintReeHdReport", true, [&] {
    return HeaderReportRequest(*rslt_, reports(), prm_, &TReeReports::OpenReeHdData);
  });
}
bool TReeIntfObj::PrintUslPriceReport() {
  return request("PrintUslPriceReport", true, [&] {
    return HeaderReportRequest(*rslt_, reports(), prm_, &TReeReports::OpenUslPriceData);
  });
}
bool TReeIntfObj::PrintAccountUslGroupedReport() {
  return request("PrintAccountUslGroupedReport", true,
                 [&] { return AccountUslGroupedRequest(*rslt_, reports(), prm_); });
}
bool TReeIntfObj::PrintPlanAPPReport() {
  return request("PrintPlanAPPReport", true, [&] {
    return HeaderReportRequest(*rslt_, reports(), prm_, &TReeReports::OpenPlanAPPData);
  });
}
bool TReeIntfObj::PrintPlanAPPPrsReport() {
  return request("PrintPlanAPPPrsReport", true, [&] {
    return HeaderReportRequest(*rslt_, reports(), prm_, &TReeReports::OpenPlanAPPPrsData);
  });
}

}  // namespace reestr
