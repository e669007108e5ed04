// The web page's link to a pattern: which fragments give which clock and keys, which are left
// out and why, and that a written link reads back as the commands it was written from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/web/page_link.h"

namespace {

using whirl::KeyPress;
using whirl::LinkCommand;

// The presses as the key script's names: E(nter), T(ab), S(pace), digits.
std::string namesOf(const std::vector<KeyPress>& presses) {
    // Builds one letter per press, so a whole key sequence compares as a short string and a failed
    // check prints both sequences readably.
    std::string names;
    for (const KeyPress& press : presses) {
        switch (press.code) {
            case 13: names += 'E'; break;
            case 9: names += 'T'; break;
            case 32: names += 'S'; break;
            // Any other code goes in as its own character, so the digits typed for a detail of 300
            // read as 300 between the S and the E.
            default: names += static_cast<char>(press.code);
        }
    }
    return names;
}

// Each command is checked as the presses it expands to: patterns=3 gives EEE, mode=2 gives TT, and
// detail=300 gives a Space, the digits and a closing Enter. The whole setting gives no press and
// is checked apart.
TEST(PageLink, ReadsClockAndCommandsInTheirOrder) {
    struct Case {
        const char* fragment;
        const char* clock;  // "" when none
        const char* presses;
        bool wholeScales = false;
    };
    // Among the edge cases, a repeated whole takes its last value, a count of 0 is accepted and
    // adds no press, empty parts between ampersands are skipped, and %3A in the clock is read as a
    // colon.
    const Case cases[] = {
        {"clock=12:00:00.05&whole=1&patterns=3", "12:00:00.05", "EEE", true},
        {"whole=1", "", "", true},
        {"mode=1&whole=1&whole=0", "", "T", false},
        {"", "", ""},
        {"clock=12:00:00.05&patterns=3&detail=300&mode=1", "12:00:00.05", "EEES300ET"},
        {"clock=23:59:59.99", "23:59:59.99", ""},
        {"clock=00%3A00%3A00.00&mode=2", "00:00:00.00", "TT"},
        {"patterns=1&mode=1&patterns=2&detail=10", "", "ETEES10E"},
        {"detail=500&&", "", "S500E"},
        {"patterns=0", "", ""},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto link = whirl::readPatternLink(c.fragment, problem);
        // A fatal check, because the link is dereferenced below; it ends the test at the first
        // fragment that is refused.
        ASSERT_TRUE(link) << c.fragment << ": " << problem;
        std::string clock;
        // Without a clock the text stays empty, which is what the cases with "" expect.
        if (link->clock) {
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", link->clock->hours, link->clock->minutes,
                          link->clock->seconds, link->clock->hundredths);
            clock = text;
        }
        EXPECT_EQ(clock, c.clock) << c.fragment;
        EXPECT_EQ(namesOf(link->presses), c.presses) << c.fragment;
        EXPECT_EQ(link->wholeScales, c.wholeScales) << c.fragment;
    }
}

TEST(PageLink, LeavesOutMalformedAndUnknownFragmentsWithTheReason) {
    // The limits are tested from just outside; the reading test holds the accepted ends,
    // 23:59:59.99 and details of 10 and 500. The limit on presses counts all commands together:
    // 600 and 600 each stay below 1000, but their sum of 1200 does not.
    const std::pair<const char*, const char*> cases[] = {
        {"clock=24:00:00.00", "the clock '24:00:00.00' is not HH:MM:SS.CC"},
        {"clock=12:60:00.00", "the clock '12:60:00.00' is not HH:MM:SS.CC"},
        {"clock=1:00:00.00", "the clock '1:00:00.00' is not HH:MM:SS.CC"},
        {"patterns=1&clock=12:00:00.00", "the clock must come first"},
        {"detail=9", "the detail '9' is not 10..500"},
        {"detail=501", "the detail '501' is not 10..500"},
        {"detail=-20", "the detail '-20' is not 10..500"},
        {"patterns=x", "patterns 'x' is not a count"},
        {"mode=12345", "mode '12345' is not a count"},
        {"mode=%zz", "'mode=%zz' is not name=value"},
        {"mode=%4", "'mode=%4' is not name=value"},
        {"frames", "'frames' is not name=value"},
        {"speed=2", "'speed' is not known"},
        {"whole=2", "whole '2' is not 0 or 1"},
        {"whole=yes", "whole 'yes' is not 0 or 1"},
        {"whole=", "whole '' is not 0 or 1"},
        {"patterns=600&mode=600", "it holds more than 1000 key presses"},
        // A NUL would cut the note short; a long value is cut, not repeated whole.
        {"detail=1%002", "the detail '1%002' is not 10..500"},
        {"clock=%0A%7F", "the clock '%0A%7F' is not HH:MM:SS.CC"},
    };
    const std::string longValue(100000, '7');
    const std::string longName(100000, 'x');
    // These pairs own their strings, since the texts are put together at run time. In the last
    // case 39 digits and a character of two bytes make 41 bytes, so a cut at 40 would split that
    // character and the quote ends after 39.
    const std::pair<std::string, std::string> longCases[] = {
        {"patterns=" + longValue, "patterns '" + longValue.substr(0, 40) + "...' is not a count"},
        {longName + "=1", "'" + longName.substr(0, 40) + "...' is not known"},
        // Cut before a character of two bytes that would not fit whole.
        {"mode=" + std::string(39, '1') + "%C3%A9", "mode '" + std::string(39, '1') + "...' is not a count"},
    };
    for (const auto& [fragment, reason] : longCases) {
        std::string problem;
        // Only the first 60 characters go into a failure message, as the fragments are about
        // 100000 long.
        EXPECT_FALSE(whirl::readPatternLink(fragment, problem)) << fragment.substr(0, 60);
        EXPECT_EQ(problem, reason) << fragment.substr(0, 60);
    }
    for (const auto& [fragment, reason] : cases) {
        // Declared anew for each case, so that a reason left from the case before can't satisfy
        // the check.
        std::string problem;
        EXPECT_FALSE(whirl::readPatternLink(fragment, problem)) << fragment;
        EXPECT_EQ(problem, reason) << fragment;
    }
}

// The way back is compared by presses, not by commands, because writing shortens the list: equal
// neighbours become one count, and of details in a row only the last is kept. So 20 followed by
// 300 reads back as S300E alone.
TEST(PageLink, WritesCommandsThatReadBackTheSame) {
    struct Case {
        std::vector<LinkCommand> commands;
        const char* link;
        const char* presses;
        bool wholeScales = false;
    };
    using Kind = LinkCommand::Kind;
    const LinkCommand E{Kind::newPattern}, T{Kind::nextMode};
    const auto D = [](int detail) { return LinkCommand{Kind::detail, detail}; };
    const Case cases[] = {
        {{}, "clock=07:08:09.10", ""},
        // The start's detail again still clears the start-up lines.
        {{D(150)}, "clock=07:08:09.10&detail=150", "S150E"},
        {{D(42)}, "clock=07:08:09.10&detail=42", "S42E"},
        {{E, E, E, D(20), D(300), T}, "clock=07:08:09.10&patterns=3&detail=300&mode=1", "EEES300ET"},
        {{T, E, E, T, T}, "clock=07:08:09.10&mode=1&patterns=2&mode=2", "TEETT"},
        {{D(500), T, D(500), T, T}, "clock=07:08:09.10&detail=500&mode=1&detail=500&mode=2", "S500ETS500ETT"},
        {{E}, "clock=07:08:09.10&whole=1&patterns=1", "E", true},
    };
    for (const Case& c : cases) {
        // The clock's single digits must come out padded to two, 7, 8, 9, 10 as 07:08:09.10.
        const whirl::RunRecord record{{7, 8, 9, 10}, c.commands, c.wholeScales};
        const auto link = whirl::writePatternLink(record);
        ASSERT_TRUE(link);
        EXPECT_EQ(*link, c.link);
        std::string problem;
        const auto read = whirl::readPatternLink(*link, problem);
        ASSERT_TRUE(read) << problem;
        EXPECT_EQ(namesOf(read->presses), c.presses);
        EXPECT_EQ(read->wholeScales, c.wholeScales);
    }
    // One press more than the 1000 a link may hold, so nothing is written, in step with the limit
    // the reader keeps.
    const whirl::RunRecord tooLong{{}, std::vector<LinkCommand>(1001, E)};
    EXPECT_FALSE(whirl::writePatternLink(tooLong));
}

}  // namespace
