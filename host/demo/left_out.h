// Source rows of the demo month that the calculation leaves out by its own rules, so that the
// month's error list shows a real list of left-out data: a visit that the OMS kind's exception
// (for a service type of its own) does not admit on its date, visits of a service that no loader
// takes (an OMS one and a budget one), a visit service not meant for the registry, a treatment
// course without any service to bill it by, and rows that are neither billed nor listed: a case
// not to be paid with its visit service, and a child service.
//
//   demo::sources::addToDatabase(file, 1, 42);   // runs leftout::fill after the sources
//
// Each row is a copy of an ordinary row of the month with the few columns that matter changed,
// so that it differs from the billed ones only by the rule it meets. Patients of the sources that
// have no PERSON row yet (the larger months draw course and case patients from the whole range)
// get one first.
#pragma once

namespace demo {
class Context;
}

namespace demo::leftout {

// The service of the exception and the service that no loader takes (USL.USL_CD).
inline constexpr int kExceptedServiceId = 3901;
inline constexpr int kUnloadedServiceId = 3902;

void fill(Context& c);

}  // namespace demo::leftout
