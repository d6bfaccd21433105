// TReeIntfObj: the object behind the host's IReeIntf. It owns everything the requests work
// with: the host's attachment (adopted, never detached), the database object with its read and
// write transactions and, as they are built, the settings, lookups, calculation engine, result
// module and address module.
//
//   auto object = std::make_unique<TReeIntfObj>(prm, hostData);   // the factory does this
//   object->AddRef();                                             // the host's reference
//   object.release()->SetDBHandle(handle);                        // Release frees it
//
// States: constructed (only SetHelpContext and Release work), attached (after SetDBHandle:
// every method), released. A construction that failed leaves the object incomplete: every
// method then reports that through the exception handler and fails. No method lets an
// exception out; each hands its failure to app::Application::handleException.
//
// The module holds one live interface object per process: the settings, the lookups and the
// application's handlers are the process's. While one lives, the factory gives a second host
// a refused object instead (`Refused`), which touches nothing of the live one: it reports to
// the handler its own host passed, every method fails there with a text that says why, and
// its release frees only itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/attachment.h"
#include "reestr/prm.h"
#include "reestr/reestr.h"

class TDtMdObj;
class TDtMdReeIB;
class TDtMdReeRslt;
class TReeReports;
class TDtMdAddr;
class TDtMdLookup;

namespace reestr {

class TReeIntfObj final : public IReeIntf {
 public:
  TReeIntfObj(std::uint8_t* prm, ReeHostVariant hostData) noexcept;
  // An object for a host that asked while another object lives; it reports the refusal at once.
  static std::unique_ptr<TReeIntfObj> Refused(ReeExceptionHandler onException,
                                              void* exceptionContext) noexcept;
  // True while an object made by the constructor above has not been destroyed.
  static bool AnotherIsLive() { return liveObject_ != nullptr; }
  TReeIntfObj(const TReeIntfObj&) = delete;
  TReeIntfObj& operator=(const TReeIntfObj&) = delete;
  ~TReeIntfObj();

  // IUnknown: the all-zero IID (IReeIntf has none) and IUnknown's IID give this object.
  int32_t QueryInterface(const void* iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  bool SetDBHandle(uint32_t db_handle) override;
  void SetHelpContext(int32_t context) override;
  bool CalcRee() override;
  void PrintAccountsRegister() override;
  void MakeDBF() override;
  void MakeDBF2() override;
  void MakeXML() override;
  bool MakeExcel() override;
  bool MakeExcel2() override;
  bool SubstReeType() override;
  bool SubstPrices() override;
  bool CorrectRounding() override;
  bool FillAccountItems() override;
  bool SubstAccountType() override;
  bool MakePrsIdentXML() override;
  bool MakePrsIdentXls() override;
  bool PrintReeHdVisMdReport() override;
  bool PrintReeHdReport() override;
  bool PrintUslPriceReport() override;
  bool PrintAccountUslGroupedReport() override;
  bool PrintPlanAPPReport() override;
  bool PrintPlanAPPPrsReport() override;

  // What the requests and the tests read.
  bool constructed() const { return constructed_; }
  bool refused() const { return refused_; }
  bool attached() const { return attached_; }
  std::uint32_t DBHandle() const { return dbHandle_; }
  std::int32_t HelpContext() const { return helpContext_; }
  const TReestrPrm& Prm() const { return prm_; }
  const ReeHostVariant& HostData() const { return hostData_; }
  TDtMdObj* DtMdObj() const { return dtMdObj_.get(); }
  std::vector<std::string>& PriceErrors() { return priceErrors_; }

 private:
  struct RefusedTag {};
  TReeIntfObj(RefusedTag, ReeExceptionHandler onException, void* exceptionContext) noexcept;
  void construct(std::uint8_t* prm, ReeHostVariant hostData);
  // Hands the current failure to this object's handler: the application's, or for a refused
  // object the one its host passed.
  void report() const noexcept;
  // Ends the module's transactions on the current attachment (commits the read one, rolls
  // back the write one: nothing is committed implicitly) and lets go of it without detaching.
  void releaseAttachment();
  // Loads the settings after a new attachment; its result is SetDBHandle's.
  bool LoadSettings();
  // Fails (throws) unless the construction completed and, for a database method, SetDBHandle
  // adopted an attachment.
  void requireReady(const char* method, bool needsDatabase) const;
  // Runs a request: its checks, then `work`; any failure goes to the exception handler and
  // gives false.
  template <typename Work>
  bool request(const char* method, bool needsDatabase, Work&& work) noexcept;
  // A request whose work is not built yet: fails with "<method>: <what> еще не ..." text.
  bool notBuilt(const char* method, const char* what) noexcept;

  static const TReeIntfObj* liveObject_;

  std::uint32_t refCount_ = 0;
  bool constructed_ = false;
  bool refused_ = false;
  ReeExceptionHandler refusedHandler_ = nullptr;  // a refused object's own host handler
  void* refusedContext_ = nullptr;
  bool attached_ = false;

  // Members in the order of ownership; those of the parts still to come are marked.
  std::uint32_t dbHandle_ = 0;  // the host's handle as last given to SetDBHandle
  std::unique_ptr<TDtMdReeIB>
      engine_;  // the calculation engine (its dialog extension: with the dialog)
  std::unique_ptr<TDtMdReeRslt> rslt_;        // the result module
  std::unique_ptr<db::Attachment> database_;  // the database component: the host's attachment
  std::int32_t helpContext_ = 0;
  TReestrPrm prm_{nullptr};
  ReeHostVariant hostData_{1, {0, 0, 0}, 0};  // Null unless the host passed another value
  std::unique_ptr<TDtMdObj> dtMdObj_;
  std::vector<std::string> priceErrors_;  // messages of the price substitution
  // ReportDataSet: with the report prints
  std::unique_ptr<TDtMdAddr> addr_;       // the address module, lent to the result module
  std::unique_ptr<TDtMdLookup> lookup_;   // the global DtMdLookup while this object lives
  std::unique_ptr<TReeReports> reports_;  // the register and the reports, made on first print
  TReeReports& reports();
};

namespace testing {
// Makes the next constructions throw at the given step (1 to 11; 0 switches it off), so that
// tests can show what a failed construction does.
void failConstructionAtStep(int step);
}  // namespace testing

}  // namespace reestr
