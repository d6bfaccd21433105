// The contract between a host program and the registry module (libreestr.so).
//
// A host loads the library, calls CREATEREEINTF once, hands its database attachment to
// SetDBHandle and then calls the methods below. Every method runs synchronously in the caller's
// thread; none lets an exception escape: failures reach the host's exception handler. Texts
// passed to the factory are Windows-1251 and zero-terminated; the parameter block is the
// host's own 18188-byte TReestrPrm (see reestr/prm.h), read and written in place.
#pragma once

#include <cstdint>

// Passed to the host's exception handler; texts are UTF-8, valid for the duration of the call.
struct ReeError {
  const char* class_name;
  const char* message;
};
using ReeExceptionHandler = void (*)(void* context, void* sender, const ReeError* error);
using ReeHelpHandler = bool (*)(void* context, uint16_t command, intptr_t data, bool* call_help);
// The host's variant passed by value (16 bytes); vt 1 = Null. The module keeps it, never reads it.
struct ReeHostVariant {
  uint16_t vt;
  uint16_t reserved[3];
  uint64_t value;
};
static_assert(sizeof(ReeHostVariant) == 16);

// Slot order = declaration order (COM-style table: the three IUnknown methods, then 22).
// A Boolean result is true on success. There is no virtual destructor: Release frees.
struct IReeIntf {
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;  // slot 0
  virtual uint32_t AddRef() = 0;                                       // slot 1
  virtual uint32_t Release() = 0;                                      // slot 2
  virtual bool SetDBHandle(uint32_t db_handle) = 0;                    // slot 3: an isc_db_handle
  virtual void SetHelpContext(int32_t context) = 0;                    // slot 4
  virtual bool CalcRee() = 0;                                          // slot 5 (always true)
  virtual void PrintAccountsRegister() = 0;                            // slot 6
  virtual void MakeDBF() = 0;                                          // slot 7
  virtual void MakeDBF2() = 0;                                         // slot 8
  virtual void MakeXML() = 0;                                          // slot 9
  virtual bool MakeExcel() = 0;                                        // slot 10
  virtual bool MakeExcel2() = 0;                                       // slot 11
  virtual bool SubstReeType() = 0;                                     // slot 12
  virtual bool SubstPrices() = 0;                                      // slot 13
  virtual bool CorrectRounding() = 0;                                  // slot 14
  virtual bool FillAccountItems() = 0;                                 // slot 15
  virtual bool SubstAccountType() = 0;                                 // slot 16
  virtual bool MakePrsIdentXML() = 0;                                  // slot 17
  virtual bool MakePrsIdentXls() = 0;                                  // slot 18
  virtual bool PrintReeHdVisMdReport() = 0;                            // slot 19
  virtual bool PrintReeHdReport() = 0;                                 // slot 20
  virtual bool PrintUslPriceReport() = 0;                              // slot 21
  virtual bool PrintAccountUslGroupedReport() = 0;                     // slot 22
  virtual bool PrintPlanAPPReport() = 0;                               // slot 23
  virtual bool PrintPlanAPPPrsReport() = 0;                            // slot 24

 protected:
  ~IReeIntf() = default;
};

extern "C" {
// window: a QWidget* of the host's main window (dialogs are parented to it) or null (terminal).
using CreateReeIntfFn = void (*)(IReeIntf** out, void* window, ReeExceptionHandler on_exception,
                                 void* exception_context, ReeHelpHandler on_help,
                                 void* help_context, void* icon, const char* title,
                                 const char* help_file, uint8_t* prm, ReeHostVariant host_data);
void CREATEREEINTF(IReeIntf** out, void* window, ReeExceptionHandler on_exception,
                   void* exception_context, ReeHelpHandler on_help, void* help_context, void* icon,
                   const char* title, const char* help_file, uint8_t* prm,
                   ReeHostVariant host_data);
}
