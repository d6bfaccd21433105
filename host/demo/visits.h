// The demo clinic's visits of one month and what the registry calculation needs to bill them:
// payment types, regions, insurers and policies, services and their groups, specialties, doctors
// and staff sets, departments and cards, privileges, contracts, help-type variants, dispensary
// observations, and the month's calculation kinds (OMS, budget, contracts).
//
//   reestr-host --demo out/demo.fdb --size 1     // about 1000 visit services in March 2024
#pragma once

#include <cstdint>

namespace demo {
class Context;
}

namespace demo::visits {

// The month of the demo visits (REEHD_ID) and its days.
inline constexpr std::int32_t kPeriod = 202403;
inline constexpr int kYear = 2024;
inline constexpr int kMonth = 3;
inline constexpr int kDaysInMonth = 31;

// Visit services per size step.
inline constexpr int kServicesPerSize = 1000;

// The services of this filler are numbered from here (USL.USL_CD).
inline constexpr std::int32_t kFirstServiceId = 1001;

// Writes the month and its reference data (after the clinic filler).
void fill(Context& c);

}  // namespace demo::visits
