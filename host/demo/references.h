// The reference data of the output: users, the medical services of the nomenclature with their
// combined services, the address classifier with the patients' addresses in both forms (coded
// and as text), the units of measure of the services, and the parameters of the accounts so
// that every output format has an account of the demo month.
//
//   reestr-host demo-db out/demo.fdb --size 1     // accounts of formats 0, 1, 2, 4, 5 and 8
//
// Runs after every filler that writes patients, services or accounts, and only adds to or
// updates what they wrote: no visit, course, case, price or registry row changes.
#pragma once

#include <cstdint>

namespace demo {
class Context;
}

namespace demo::references {

// Users (USGRANT.USER_ID) of the demo clinic.
inline constexpr std::int32_t kUserAdmin = 1;
inline constexpr std::int32_t kUserOperator = 2;

// The address classifier of the main region: its places and streets.
inline constexpr std::int32_t kKladrRegion = 1;
inline constexpr std::int32_t kKladrDistrict = 2;
inline constexpr std::int32_t kKladrTown = 3;
inline constexpr std::int32_t kKladrSettlement = 4;
inline constexpr std::int32_t kFirstStreet = 1;

void fill(Context& c);

}  // namespace demo::references
