// The interface object's file requests: each loads the parameters of the host's accounts through
// the result module, calls one of its gates with the host's output folder and tells the person
// the outcome in a box.
//
//   MakeXMLRequest(rslt, prm);   // the federal XML pair of prm.ReeAccIDList into prm.OutDir
//
// A failure is told once: the result module's LastError in an error box. An empty LastError
// (a person who declined after the source-data check) shows nothing. What a front end throws
// reaches the caller.
#pragma once

#include "reestr/prm.h"

class TDtMdReeRslt;

namespace reestr {

// The federal XML pair of the accounts: refused with an information box for an output format
// that has no XML files; otherwise the check dialog decides whether the block rows are checked
// first, and a success box names the account's file, the folder and the preparation time.
void MakeXMLRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm);
// The block-layout DBF file of the accounts (the privileged file for format 2); the success box
// names the file and the preparation time.
void MakeDBFRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm);
// The territorial fund's DBF file of the accounts; the success box names the file.
void MakeDBF2Request(TDtMdReeRslt& rslt, const TReestrPrm& prm);

}  // namespace reestr
