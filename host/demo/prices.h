// The demo clinic's prices: a price for every service in the price list of the own clinic (OMS
// and budget, each region type and none, a rise on the first of the demo month), the pay kinds
// of the contracts with an item for every service of each annex, and clinical-statistical groups
// with their coefficients.
#pragma once

#include <cstdint>

namespace demo {
class Context;
}

namespace demo::prices {

// The year of the price list: every price holds from 1 January, half of them rise on 1 March.
inline constexpr int kPriceYear = 2024;

// Writes the prices (after the visits filler, whose services, contracts and annexes it prices).
void fill(Context& c);

}  // namespace demo::prices
