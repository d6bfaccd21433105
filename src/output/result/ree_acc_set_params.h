// The account parameters live with the record builders that read them, below the result module.
#pragma once

#include "output/record/ree_acc_set_params.h"  // IWYU pragma: export
