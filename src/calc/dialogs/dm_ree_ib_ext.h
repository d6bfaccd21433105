// The engine's extension for the calculation dialog: the query set, the list fillers and the
// in-memory tables of medical help types, patient cards, dispensary records, policies and
// privileges that the visit rules look patients up in, and the receiver of its progress calls.
//
//   TDtMdReeIBExt ext{dtMdObj};
//   ext.SetProgressWnd(&dialog);
#pragma once

#include "data/app_proc.h"
#include "data/dtmdobj.h"
#include "platform/dataset/memory_dataset.h"

class ProgressSink;

class TDtMdReeIBExt {
 public:
  explicit TDtMdReeIBExt(TDtMdObj& dtMdObj);
  ~TDtMdReeIBExt();
  TDtMdReeIBExt(const TDtMdReeIBExt&) = delete;
  TDtMdReeIBExt& operator=(const TDtMdReeIBExt&) = delete;

  void SetProgressWnd(ProgressSink* receiver) { progress_ = receiver; }
  ProgressSink* ProgressWnd() const { return progress_; }
  TDtMdQry& Qry() { return qry_; }

  ds::MemDataSet clDSMedHlpTp;
  ds::MemDataSet clDSPersCrd;
  ds::MemDataSet clDSPersDisp;
  ds::MemDataSet clDSPersIns;
  ds::MemDataSet clDSPersPrvlg;

 private:
  TDtMdQry qry_;
  TAppProcObj AppProcObj_;
  ProgressSink* progress_ = nullptr;
};
