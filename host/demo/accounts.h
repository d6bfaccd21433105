// The demo clinic's registry types and accounts: the catalogue of type criteria and the clinic's
// registry types with their parameter rows, the patients as the types read them (birth date,
// insurance number), their social statuses and a few more privileges, and the accounts of the
// demo month with the previous calculation bound to them, so that calculating the month binds
// its new rows to the same accounts.
//
//   reestr-host demo-db out/demo.fdb --size 1     // 11 accounts over the month's three kinds
//
// The previous calculation is a small one: `size` registry rows per account group (one account,
// one service group, one registry type ...), made from the month's visit services with the
// prices of the price list; the totals of its accounts and kinds are those of these rows.
#pragma once

#include <cstdint>

namespace demo {
class Context;
}

namespace demo::accounts {

// Registry type codes (REETYPE.REETP_CD) of the demo clinic.
inline constexpr std::int16_t kTypeEmergency = 1;   // criterion 8: service group 4
inline constexpr std::int16_t kTypePrivilege = 2;   // criterion 3: privilege 1, SNILS required
inline constexpr std::int16_t kTypePrevention = 3;  // criterion 5: dispensary, preventive visits
inline constexpr std::int16_t kTypePensioner = 4;   // criterion 2: social status 4
inline constexpr std::int16_t kTypeChildren = 5;    // criterion 7: age 0.00-17.11
inline constexpr std::int16_t kTypeDental = 6;      // criterion 4, the type is switched off
inline constexpr std::int16_t kTypeOncology = 7;    // criterion 1, the criterion is switched off

// Writes the types, statuses and accounts (after the visits and prices fillers).
void fill(Context& c);

}  // namespace demo::accounts
