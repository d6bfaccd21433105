// The kinds of the demo month with all sources that the territorial fund's DBF files have
// branches for and the other fillers do not write: an account of dispensary cases seen by the
// mobile team (format 4), with prescriptions after some of them; a hospital course with several
// operations in the OMS hospital account; and an account of cases of patients without a policy.
//
//   demo::sources::addToDatabase("out/demo.fdb", 1, 42);   // runs this last
//
// The rows are made from cases and courses the sources filler wrote (their service, patient or
// links changed), so each is still billed once; the demo month without the sources never sees
// them.
#pragma once

namespace demo {
class Context;
}

namespace demo::dbfkinds {

// The service type of the dispensary cases' service: one no other account's rows have, so that
// only the account of dispensary cases takes them.
inline constexpr int kDispensaryType = 8;

// Writes the services, the links and the two accounts (after the federal kinds and the fund's
// values).
void fill(Context& c);

}  // namespace demo::dbfkinds
