// The patients' name records, identity documents and places of work: every patient gets a
// name record valid from birth, some a changed surname from a day of the demo month, and the
// patients of the social statuses a place of work and a profession.
//
// Runs after every filler that writes patients and statuses, and only adds rows or fills
// columns that the calculation does not read: the calculated month stays as it was.
#pragma once

namespace demo {
class Context;
}

namespace demo::persons {

void fill(Context& c);

}  // namespace demo::persons
