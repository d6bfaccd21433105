// What the workbooks and the identification requests of the demo month show beside the rest:
// on the voluntary-insurance account that has a customer, visits whose staff has no main
// member and a service at a price of 0; and patients who take a second policy within the
// month, so that they are billed under two policies. Only new rows: the month's other rows
// stay as they are.
//
//   demo::sources::addToDatabase("out/demo.fdb", 1, 42);   // runs this after the federal kinds
#pragma once

namespace demo {
class Context;
}

namespace demo::workbooks {

// Adds the visits, the free service and the second policies (after the federal kinds).
void fill(Context& c);

}  // namespace demo::workbooks
