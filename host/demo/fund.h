// What the demo clinic needs so that the fund accepts its files, beside what the other fillers
// write: the federal codes of the clinic's departments and visit goals for every demo database,
// and for the month with all sources the values of its courses and accounts that the exchange
// files require.
//
//   demo::fund::fill(context);             // a filler of every demo database
//   demo::fund::completeSources(context);  // after the sources and federal kinds (--sources)
//
// Neither writes a registry row; the plain demo month calculates to the same rows as without
// them.
#pragma once

namespace demo {
class Context;
}

namespace demo::fund {

// The departments' codes of the federal subdivision classifier (PODR.PODR_ID_F033) and the
// visit goals with their federal codes (VISGOAL).
void fill(Context& c);

// The month with all sources: the accounts of visits are written in the main federal format,
// the day hospital's examination is billed as a visit, and every course has a bed profile, a
// way of admission and a referral; the courses of a malignant tumour are under dispensary
// observation.
void completeSources(Context& c);

}  // namespace demo::fund
