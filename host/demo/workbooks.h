// What the workbooks and the identification requests of the demo month show beside the rest:
// on the voluntary-insurance account that has a customer, visits whose staff has no main
// member and a service at a price of 0; and patients whose policy changes within the month, so
// that they are billed under two policies.
//
//   demo::sources::addToDatabase("out/demo.fdb", 1, 42);   // runs this after the federal kinds
#pragma once

namespace demo {
class Context;
}

namespace demo::workbooks {

// Changes a few visits, one contract price and two patients' policies of the month.
void fill(Context& c);

}  // namespace demo::workbooks
