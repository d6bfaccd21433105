// The demo clinic's identity, for the fillers that come after it: the clinic the host works for,
// a disabled one, the other clinics (customers, referring clinics), the payment types that the
// settings name and the diagnoses of the reference table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {
class Context;
}

namespace demo::clinic {

// Writes the clinics, their settings and the diagnoses (the first filler).
void fill(Context& c);
// Attaches the patients of the visits, courses and cases written before it: most to the own
// clinic, some to another one, the rest only to a district of the own clinic (a later filler).
void attachPatients(Context& c);

// The clinic the host works for (reestr-host --lpu 1) and its code.
inline constexpr std::int32_t kOwnLpuId = 1;
inline constexpr std::string_view kOwnLpuCode = "510001";
// A clinic that exists but is not enabled: loading it leaves the module without a clinic.
inline constexpr std::int32_t kDisabledLpuId = 2;
// The other clinics are enabled and numbered from here (one more per size step).
inline constexpr std::int32_t kFirstOtherLpuId = 3;
std::int32_t otherLpuCount(int size);

// Payment types as the common settings name them (TYPEPAY.TPP_CD).
inline constexpr std::int16_t kTppOms = 1;
inline constexpr std::int16_t kTppBudget = 2;
inline constexpr std::int16_t kTppDms = 3;
inline constexpr std::int16_t kTppPay = 4;
inline constexpr std::int16_t kTppOther = 5;

// The main region of the clinic (setting RGN_CD_MAIN).
inline constexpr std::string_view kMainRegionCode = "47";

// The diagnosis codes of DIAGNS (without the point), in code order.
const std::vector<std::string>& diagnosisCodes();

}  // namespace demo::clinic
