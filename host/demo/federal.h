// The federal kinds of the demo month with all sources: hospital courses that carry an oncology
// record (with its referrals), a newborn billed under the mother's policy, a child with a
// representative, referrals and disability records, implants on operations, drugs of a course and
// coefficients of difficulty, with the two accounts that take them: an OMS account for the
// hospital courses and an account of malignant-tumour cases for those with an oncology record.
//
//   demo::sources::addToDatabase("out/demo.fdb", 1, 42);   // runs this after the sources
//
// The rows are made from courses the sources filler wrote (their patient, dates and links
// changed), so each course is still billed once; the demo month without the sources never sees
// them.
#pragma once

namespace demo {
class Context;
}

namespace demo::federal {

// Writes the references, the links and the two accounts (after the sources filler).
void fill(Context& c);

}  // namespace demo::federal
