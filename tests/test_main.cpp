// The tests' main: every test starts from an established numeric environment, whatever the test
// before it left behind (a C library conversion leaves flags set in the x87 unit's status word,
// a fault test leaves them in the software arithmetic's), so that a test passes or fails alike
// alone, run whole, or shuffled.
#include <gtest/gtest.h>

#include "services/extended.h"
#include "services/numeric.h"

namespace {

class NumericEnvironmentPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        whirl::establishNumericEnvironment();
        whirl::software::faultFlags().clear();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NumericEnvironmentPerTest);
    return RUN_ALL_TESTS();
}
