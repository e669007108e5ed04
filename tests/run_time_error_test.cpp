// The location a run-time error report shows: it must name the raising call and stay the same
// from build to build (another directory, another compiler, other flags).
#include "services/run_time_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "services/numeric.h"
#include "services/screen.h"

namespace whirl {
namespace {

std::string locationOf(CallSite site) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", unsigned{site.block}, unsigned{site.offset});
    return text;
}

// The block of this file: the 32-bit FNV-1a hash of "run_time_error_test.cpp", 0x7A67A43B, with
// its halves folded by exclusive or. Worked out apart from the program, so that any change to
// the rule (the whole path instead of the name, another hash, another fold) shows.
constexpr unsigned thisFileBlock = 0xDE5C;

std::string here(unsigned line) { return locationOf(CallSite{thisFileBlock, static_cast<std::uint16_t>(line)}); }

std::string siteRaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const RunTimeError& error) {
        return locationOf(error.site);
    }
    return "no report";
}

// Built from their bits at run time, so that no fault can be folded away while compiling.
volatile std::uint16_t largestExponent = 0x7FFE, notANumberExponent = 0x7FFF;
Extended largest() { return extendedOfBits({~std::uint64_t{0}, largestExponent}); }
Extended notANumber() { return extendedOfBits({0xC000000000000000ull, notANumberExponent}); }

// Defined at the end of the file, as other builds would name it.
CallSite siteInAnotherCheckout();
CallSite siteByRelativePath();

TEST(CallSite, BlockIsTheFileNameHashedAndOffsetTheLine) {
    EXPECT_EQ(locationOf(callSiteOf(std::source_location::current())), here(__LINE__));
    // The directory the source lies in plays no part.
    EXPECT_EQ(locationOf(siteInAnotherCheckout()), here(4660));
    EXPECT_EQ(locationOf(siteByRelativePath()), here(4661));
}

// Every service that raises a fault on behalf of its caller reports the caller's line, so that
// two call sites never share a location.
TEST(CallSite, ServicesReportTheirCaller) {
    establishNumericEnvironment();
    EXPECT_EQ(siteRaisedBy([] { roundToInteger(largest()); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { roundToInteger(notANumber()); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { compareReals(notANumber(), widenWhole(0)); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { sine(largest()); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { cosine(notANumber()); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { toPixelCoordinate(std::numeric_limits<Single>::max()); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { checkArithmetic(roundToSingle(largest())); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { raiseFault(outOfMemory); }), here(__LINE__));
    EXPECT_EQ(siteRaisedBy([] { throw RunTimeError(inputPastEndOfFile); }), here(__LINE__));
    establishNumericEnvironment();
}

// Nothing may follow these two: they rename the file for the rest of it.
#line 4660 "/elsewhere/whirl/tests/run_time_error_test.cpp"
CallSite siteInAnotherCheckout() { return callSiteOf(std::source_location::current()); }
#line 4661 "tests/run_time_error_test.cpp"
CallSite siteByRelativePath() { return callSiteOf(std::source_location::current()); }

}  // namespace
}  // namespace whirl
