// The demo clinic's oncology data: the preparations, therapy schemes and preparation prices, and
// oncology records of patients whose visits carry a malignant diagnosis, each with its services,
// drugs and injections, so that every form of the oncology blocks of the federal files has data:
// each reason of a case (DS1_T 0 to 6) with its stage, tumour, nodes and metastases or distant
// metastases, suspicion records, dose and fraction count, weight, height and body surface; every
// kind of oncology service with its surgery, therapy line, cycle, radiation and nausea-prevention
// values; drugs in one or two schemes, one of them hidden by a pair without an extended code;
// injections priced by a closed period, by an open one and by none.
//
// The records are not tied to any visit, course or completed case (VISUSL_ID, PRSCS_ID and
// PRSSL_ID stay NULL): a record on a billed visit service would give its registry row an
// oncology flag, which the account binding matches against the remembered account groups, so
// the calculated demo month would change. Tying a record to a case is one update of its link;
// the month with all sources ties copies of some records to its courses (demo/federal.h).
#pragma once

namespace demo {
class Context;
}

namespace demo::oncology {

// Writes the reference rows and the records (after the visits filler).
void fill(Context& c);

}  // namespace demo::oncology
