/*
 * Runs convertNumber over tables of input lines and compares each result with the expected whole
 * number or fault. The tables go through checkAll, which words both sides of a mismatch with
 * describe. They cover the common forms, the order in which faults win, decimal details, very long
 * lines and ampersand numbers. The last two tests look at the arithmetic state left after
 * conversions and at the message texts.
 */
#include "services/number_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace whirl {
namespace {

constexpr Conversion valueOf(Integer value) { return {ConversionFault::none, value}; }
constexpr Conversion syntaxFault{ConversionFault::syntax, 0};
constexpr Conversion overflow{ConversionFault::overflow, 0};
constexpr Conversion typeMismatch{ConversionFault::typeMismatch, 0};

std::string describe(const Conversion& conversion) {
    switch (conversion.fault) {
        case ConversionFault::none: return std::to_string(conversion.value);
        case ConversionFault::syntax: return "syntax fault";
        case ConversionFault::overflow: return "Overflow";
        case ConversionFault::typeMismatch: return "Type mismatch";
    }
    // Reached only by a fault value outside the four cases, since each of those returns.
    return "?";
}

// The line is an owning string, so a table can mix literals with lines built at run time.
struct Case {
    std::string line;
    Conversion expected;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run shows all wrong rows. They share one
// source location, hence the quoted line in the message.
void checkAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Conversion got = convertNumber(c.line);
        EXPECT_EQ(got, c.expected) << "line \"" << c.line << "\": expected " << describe(c.expected) << ", got "
                                   << describe(got);
    }
}

// Halves round to even: 12.5 gives 12 and 13.5 gives 14. The range applies to the rounded number,
// so -32768.5 becomes -32768 and passes, while 32767.5 becomes 32768 and overflows.
TEST(NumberConversion, ValuesAndFaultsOfEveryForm) {
    checkAll({
        {"12", valueOf(12)},       {" 7 ", valueOf(7)},         {"+5", valueOf(5)},
        {"-3", valueOf(-3)},       {"12.5", valueOf(12)},       {"13.5", valueOf(14)},
        {"12.7", valueOf(13)},     {"-2.5", valueOf(-2)},       {"1 2", valueOf(12)},
        {"5E2", valueOf(500)},     {"1.5e1", valueOf(15)},      {"1D1", valueOf(10)},
        {"", valueOf(0)},          {"-", valueOf(0)},           {".", valueOf(0)},
        {"32767", valueOf(32767)}, {"-32768", valueOf(-32768)}, {"-32768.5", valueOf(-32768)},
        {"32768", overflow},       {"32767.5", overflow},       {"99999", overflow},
        {"1E400", overflow},       {"1E-400", valueOf(0)},      {"abc", syntaxFault},
        {"12abc", syntaxFault},    {"12,5", syntaxFault},       {"1-2", syntaxFault},
        {"12%", valueOf(12)},      {"12.5!", valueOf(12)},      {"70000&", overflow},
        {"12.5%", typeMismatch},   {"99999%", typeMismatch},    {"1.5&", typeMismatch},
        {"&H1F", valueOf(31)},     {"&HFFFF", valueOf(-1)},     {"&O17", valueOf(15)},
        {"&17", valueOf(15)},      {"&H10000", overflow},
    });
}

// The mark & demands a 32-bit whole number, yet the result must still fit 16 bits: 2147483647&
// meets the mark and overflows, 2147483648& already fails the mark. The mark % refuses a point or
// an exponent even when the value is whole, as in 12.% and 1E1%.
TEST(NumberConversion, OrderOfChecksAndRounding) {
    checkAll({
        // The range comes before the rest of the line; a number without digits reads 0 first.
        {"99999 abc", overflow},
        {"abc", syntaxFault},
        // Seventeen significant digits whose nearest double is 3.5, which rounds to even.
        {"3.4999999999999999", valueOf(4)},
        {"3.499999999999999", valueOf(3)},
        // A type mark's condition comes before the range, the range before the rest.
        {"1E400%", typeMismatch},
        {"1E400#", overflow},
        {"1E400 abc", overflow},
        {"99999% abc", typeMismatch},
        {"12% abc", syntaxFault},
        {"12%%", syntaxFault},
        {"-0.4", valueOf(0)},
        {"-0", valueOf(0)},
        {"0.5", valueOf(0)},
        {"1.5", valueOf(2)},
        {"-32768.6", overflow},
        {"2147483647&", overflow},
        {"2147483648&", typeMismatch},
        {"-2147483648&", overflow},
        {"-32768%", valueOf(-32768)},
        {"32768%", typeMismatch},
        {"-32769%", typeMismatch},
        {"12 %", valueOf(12)},
        {"1E1%", typeMismatch},
        {"12.%", typeMismatch},
        {"1E1!", valueOf(10)},
        {"7#", valueOf(7)},
        {"%", valueOf(0)},
    });
}

// Blanks vanish even inside a number, but a tab does not. An exponent without digits counts as
// zero. What is left over matters only once the value is in range: 1E2.5 reads 100 and then faults
// on the rest, while 1E5.5 overflows at 100000 first.
TEST(NumberConversion, DecimalFormDetails) {
    checkAll({
        {"E5", valueOf(0)},
        {"12E", valueOf(12)},
        {"12E+", valueOf(12)},
        {"1E+2", valueOf(100)},
        {"1e 2", valueOf(100)},
        {"1 E2", valueOf(100)},
        {"1E - 2", valueOf(0)},
        {"25E-1", valueOf(2)},
        {"- 3", valueOf(-3)},
        {" - 3 . 5 ", valueOf(-4)},
        {"--3", syntaxFault},
        {"+-3", syntaxFault},
        {"1.2.3", syntaxFault},
        {"..6", valueOf(1)},
        {"0.0.5", syntaxFault},
        {"1E2.5", syntaxFault},
        {"1E5.5", overflow},
        {".5E1", valueOf(5)},
        {"d2", valueOf(0)},
        {"dog", syntaxFault},
        {"3 4 5", valueOf(345)},
        {"0E99999", valueOf(0)},
        {"1E99999", overflow},
        {"1E-99999", valueOf(0)},
        {"0000000000000000000000012%", valueOf(12)},
        {"12345678901234567890", overflow},
        {"1000000000000000000%", typeMismatch},
        {"\xff", syntaxFault},
        {"12\t", syntaxFault},
    });
}

// Leading zeros must not use up the kept digits, and dropped digits must still count in the scale.
// The second row is 1.5E-200 times 1E200, thus 1.5, which rounds to 2. Exponents of 250 nines must
// end as overflow or 0, not wrap round.
TEST(NumberConversion, LongLinesAreReadWithoutLosingThePoint) {
    std::string zeros(200, '0');
    checkAll({
        // 201 digits, of which 18 are kept: the rest move the point.
        {"1" + zeros + "E-200", valueOf(1)},
        {"." + zeros.substr(0, 199) + "15E200", valueOf(2)},
        {zeros + "7", valueOf(7)},
        {"1E" + std::string(240, '0') + "2", valueOf(100)},
        {"1E" + std::string(250, '9'), overflow},
        {"1E-" + std::string(250, '9'), valueOf(0)},
        // 9999.99999999999999, whose nearest double is 10000.
        {std::string(248, '9') + "E-244", valueOf(10000)},
    });
}

// Values up to FFFF are read as 16-bit patterns, larger ones as 32-bit patterns, and then the
// range applies: FFFF8000 is -32768 and fits, FFFF7FFF is -32769 and overflows. A minus acts on
// the number before any such wrapping, so &H-8001 is -32769 and overflows.
TEST(NumberConversion, AmpersandForms) {
    checkAll({
        {"&H7FFF", valueOf(32767)},
        {"&H8000", valueOf(-32768)},
        {"&HFFFF", valueOf(-1)},
        {"&H-1", valueOf(-1)},
        {"&HFFFFFFFF", valueOf(-1)},
        {"&H12345", overflow},
        {"&HFFFF8000", valueOf(-32768)},
        {"&HFFFF7FFF", overflow},
        {"&H-8000", valueOf(-32768)},
        {"&H-8001", overflow},
        {"&H+10", valueOf(16)},
        {"&H-0", valueOf(0)},
        {"&HFFFFFFFFF", overflow},
        {"&H000000000000001", valueOf(1)},
        {"&HFFFFFFFFF abc", overflow},
        {"&h1f", valueOf(31)},
        {"&hAbC", valueOf(2748)},
        {"&o17", valueOf(15)},
        {"&-1", valueOf(-1)},
        {"&177777", valueOf(-1)},
        {"&37777777777", valueOf(-1)},
        {"&40000000000", overflow},
        {"&", valueOf(0)},
        {"&H", valueOf(0)},
        {"&O", valueOf(0)},
        {"  &H10  ", valueOf(16)},
        // No blanks inside an `&` number, and only octal digits in base 8.
        {"&H 1F", syntaxFault},
        {"& 5", syntaxFault},
        {"&18", syntaxFault},
        {"&HG", syntaxFault},
        // Type marks apply the decimal rules to the value.
        {"&H1F%", valueOf(31)},
        {"&H12345%", typeMismatch},
        {"&H12345&", overflow},
        {"&H1F#", valueOf(31)},
        {"&H1F %", syntaxFault},
    });
}

// A refused line must not leave a fault pending for the arithmetic checks of the frames after it.
TEST(NumberConversion, LeavesNoArithmeticFaultBehind) {
    establishNumericEnvironment();
    // These lines fail in different ways: too large for a double, too many hexadecimal digits, or
    // out of range only after rounding. 1E-400 is accepted as 0 but passes through underflow.
    for (const char* line : {"1E400", "-1E400", "1E99999", "1E-400", "&HFFFFFFFFF", "99999", "32767.5"})
        (void)convertNumber(line);
    // One check follows all seven lines, so a failure here does not tell which of them left the
    // fault.
    EXPECT_NO_THROW(checkArithmetic());
}

// The wording is compared exactly. The texts in describe are separate literals, so a changed
// message has to be updated here whatever describe prints.
TEST(NumberConversion, FaultMessages) {
    EXPECT_EQ(faultMessage(ConversionFault::overflow), "Overflow");
    EXPECT_EQ(faultMessage(ConversionFault::typeMismatch), "Type mismatch");
    EXPECT_EQ(faultMessage(ConversionFault::syntax), "");
}

}  // namespace
}  // namespace whirl
