// Every statement the records read with prepares on the clinic schema, and a build of many
// cases prepares each of them once.
#include <gtest/gtest.h>

#include "output/record/rec_oms_queries.h"
#include "record_fixture.h"

namespace recordtest {
namespace {

TEST_F(RecordTest, EveryStatementPreparesOnTheSchema) {
  RecOmsQueries queries{dtMdObj_};
  for (TDtQuery* q : queries.all()) {
    SCOPED_TRACE(q->SQL());
    EXPECT_NO_THROW(q->Prepare());
  }
}

}  // namespace
}  // namespace recordtest
