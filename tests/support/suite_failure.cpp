// A failure outside every test (a suite's SetUpTestSuite or TearDownTestSuite, a global
// environment) makes GoogleTest skip the suite's tests and print them as skipped, and CTest then
// counts them as skipped, not failed: a suite that could not set itself up would pass. Every test
// program ends at such a failure instead, with the failure printed and exit code 1, before a test
// is reported skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class SuiteFailureListener : public ::testing::EmptyTestEventListener {
 public:
  // The test being run is followed by its events: asking GoogleTest from here would wait on the
  // lock it holds while it reports the result.
  void OnTestStart(const ::testing::TestInfo&) override { inTest_ = true; }
  void OnTestEnd(const ::testing::TestInfo&) override { inTest_ = false; }

  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed() || inTest_) return;
    std::fprintf(stderr, "%s:%d: Failure outside a test\n%s\n",
                 result.file_name() ? result.file_name() : "unknown file", result.line_number(),
                 result.message());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }

 private:
  bool inTest_ = false;
};

// GoogleTest owns the listeners appended to it.
const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(
      std::make_unique<SuiteFailureListener>().release());
  return true;
}();

}  // namespace
