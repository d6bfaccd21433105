// The fillers of the demo clinic, in the order they run. Each lives in its own file of this
// folder and writes one part of the clinic; a later filler may read what an earlier one wrote.
#include "demo/accounts.h"
#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/fund.h"
#include "demo/oncology.h"
#include "demo/persons.h"
#include "demo/prices.h"
#include "demo/references.h"
#include "demo/visits.h"

namespace demo {

// One declaration per filler file:
//   namespace clinic { void fill(Context&); }

const std::vector<FillerEntry>& fillers() {
  static const std::vector<FillerEntry> list = {
      {"clinic", &clinic::fill},
      {"visits", &visits::fill},
      {"prices", &prices::fill},
      {"accounts", &accounts::fill},
      {"oncology", &oncology::fill},
      // Last: it attaches the patients that the fillers before it wrote.
      {"attachments", &clinic::attachPatients},
      // After every filler whose rows it completes.
      {"references", &references::fill},
      {"persons", &persons::fill},
      // After every filler whose reference rows it completes.
      {"fund", &fund::fill},
  };
  return list;
}

}  // namespace demo
