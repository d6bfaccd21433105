// The interface object's calculation requests: the calculation dialog with its error list, and
// the substitutions the host runs on the rows of existing kinds (registry types, prices, account
// types, the rounding correction), each on the kinds of TReestrPrm.CalcKinds as it stands.
//
//   InstallDialogFrontEnds(hostWindow);            // once, when the interface is created
//   CalcReeRequest(dtMdObj, engine, prm, helpContext);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reestr/prm.h"

class TDtMdObj;
class TDtMdReeIB;

namespace reestr {

// The front end of the calculation dialog: Qt windows over the host's window when there is
// one; else, when REESTR_UI_SCRIPT names a file ("-": standard input), the scripted front end
// on that file, which then answers the module's boxes as well; else the terminal.
void InstallDialogFrontEnds(void* hostWindow);
// Puts the terminal front end of the dialog back (the host's window goes).
void RemoveDialogFrontEnds();
// The report folder of a run without a window is the host's output folder, where one is set.
void ReportsIntoOutDir(const TReestrPrm& prm);

// The dialog, then the error list offered as the message-log report; true in every case.
bool CalcReeRequest(TDtMdObj& dtMdObj, TDtMdReeIB& engine, TReestrPrm& prm, int helpContext);
bool SubstReeTypeRequest(TDtMdReeIB& engine, const TReestrPrm& prm);
// `priceErrors` is emptied first and keeps the lines of this substitution.
bool SubstPricesRequest(TDtMdReeIB& engine, const TReestrPrm& prm,
                        std::vector<std::string>& priceErrors);
// Writes RoundDiffSum and RoundRowCount into the block.
bool CorrectRoundingRequest(TDtMdReeIB& engine, TReestrPrm& prm);
bool SubstAccountTypeRequest(TDtMdReeIB& engine, const TReestrPrm& prm);

}  // namespace reestr
