// Every stored value of a calculated month as lines of text: each registry row of the month with
// all its columns, each kind's sum and each account's total ("#" lines name the columns, the
// others hold "|"-separated values), sorted so that the order in which the rows were written
// does not matter. Two calculations of the same month agree exactly when their dumps are equal
// line for line.
//
//   std::vector<std::string> lines = testsupport::MonthDump(attachment, 202403);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/attachment.h"

namespace testsupport {

std::vector<std::string> MonthDump(db::Attachment& attachment, std::int32_t reeHdId);

}  // namespace testsupport
