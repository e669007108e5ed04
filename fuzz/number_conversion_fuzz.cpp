// The number conversion fed any line of bytes: always a value or one of its three faults, the
// arithmetic fault flags left as they were (a stale flag would surface later as a false
// "Overflow"), blanks around the line of no account, and the simple line shapes checked against
// a reference computed here in exact decimal arithmetic. Decimal lines with an exponent: the
// integer decimal conversion against the C library's strtod and strtold of the same text (glibc
// rounds correctly; strtold where long double is the x87 format), and the line's value against
// that double rounded to an Integer.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "services/decimal_conversion.h"
#include "services/number_conversion.h"

using namespace whirl;

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        __builtin_fprintf(stderr, "number conversion: %s\n", what);
        std::abort();
    }
}

unsigned short arithmeticStatus() {
    unsigned short status;
    asm volatile("fnstsw %0" : "=a"(status));
    return status;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view withoutBlanksAround(std::string_view line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return line;
}

// The value of whole digits, to nearest with ties to even by the fraction digits, with its sign;
// nothing when it lies outside -32768..32767.
std::optional<Integer> roundedDecimal(bool negative, std::string_view whole, std::string_view fraction) {
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    if (whole.size() > 5) return std::nullopt;
    long magnitude = 0;
    for (char c : whole) magnitude = magnitude * 10 + (c - '0');
    // Compare the fraction with one half, digit by digit.
    int versusHalf = 0;
    if (!fraction.empty()) {
        if (fraction[0] > '5')
            versusHalf = 1;
        else if (fraction[0] < '5')
            versusHalf = -1;
        else if (fraction.find_first_not_of('0', 1) != std::string_view::npos)
            versusHalf = 1;
    } else {
        versusHalf = -1;
    }
    if (versusHalf > 0 || (versusHalf == 0 && magnitude % 2 == 1)) ++magnitude;
    long value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<Integer>(value);
}

// Lines of the shape [sign] digits [. digits], with at most 5 whole and 6 fraction digits after
// the leading zeros, so that the nearest double decides the rounding exactly as the decimal does.
std::optional<Conversion> referenceDecimal(std::string_view line) {
    line = withoutBlanksAround(line);
    bool negative = false;
    if (!line.empty() && (line.front() == '+' || line.front() == '-')) {
        negative = line.front() == '-';
        line.remove_prefix(1);
    }
    std::size_t point = line.find('.');
    std::string_view whole = line.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : line.substr(point + 1);
    if (whole.empty()) return std::nullopt;
    for (char c : whole)
        if (!isDigit(c)) return std::nullopt;
    for (char c : fraction)
        if (!isDigit(c)) return std::nullopt;
    if (fraction.size() > 6) return std::nullopt;
    std::string_view significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    // Plain integers of any length: more than five significant digits can only be "Overflow".
    if (significant.size() > 5 && !fraction.empty()) return std::nullopt;
    std::optional<Integer> value = roundedDecimal(negative, whole, fraction);
    if (!value) return Conversion{ConversionFault::overflow, 0};
    return Conversion{ConversionFault::none, *value};
}

// Lines of the shape &H hexdigits.
std::optional<Conversion> referenceHexadecimal(std::string_view line) {
    line = withoutBlanksAround(line);
    if (line.size() < 3 || line[0] != '&' || (line[1] != 'H' && line[1] != 'h')) return std::nullopt;
    std::uint64_t u = 0;
    int significantDigits = 0;
    for (char c : line.substr(2)) {
        int digit = isDigit(c)               ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
        if (digit < 0) return std::nullopt;
        if (u != 0 || digit != 0) ++significantDigits;
        if (significantDigits > 8) return Conversion{ConversionFault::overflow, 0};
        u = u * 16 + static_cast<unsigned>(digit);
    }
    long value = u <= 0xFFFF ? static_cast<std::int16_t>(static_cast<std::uint16_t>(u))
                             : static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    if (value < -32768 || value > 32767) return Conversion{ConversionFault::overflow, 0};
    return Conversion{ConversionFault::none, static_cast<Integer>(value)};
}

// Lines of the shape [sign] digits [. digits] [E or e [sign] digits] with at most 18 significant
// digits and 5 exponent digits, which the conversion and strtod read alike: the decimal they stand for.
std::optional<DecimalNumber> simpleDecimal(std::string_view line) {
    line = withoutBlanksAround(line);
    DecimalNumber number;
    std::size_t at = 0;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) number.negative = line[at++] == '-';
    int significant = 0, fractionDigits = 0, digitCount = 0;
    bool point = false;
    for (; at < line.size() && (isDigit(line[at]) || (line[at] == '.' && !point)); ++at) {
        if (line[at] == '.') {
            point = true;
            continue;
        }
        ++digitCount;
        if (point) ++fractionDigits;
        if (significant == 0 && line[at] == '0') continue;
        if (++significant > 18) return std::nullopt;
        number.digits = number.digits * 10 + static_cast<std::uint64_t>(line[at] - '0');
    }
    if (digitCount == 0) return std::nullopt;
    int exponent = 0;
    if (at < line.size() && (line[at] == 'E' || line[at] == 'e')) {
        bool negative = false;
        if (++at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
        int exponentDigits = 0;
        for (; at < line.size() && isDigit(line[at]); ++at) {
            if (++exponentDigits > 5) return std::nullopt;
            exponent = exponent * 10 + (line[at] - '0');
        }
        if (exponentDigits == 0) return std::nullopt;
        if (negative) exponent = -exponent;
    }
    if (at != line.size()) return std::nullopt;
    number.powerOfTen = exponent - fractionDigits;
    return number;
}

bool sameBits(ExtendedBits a, ExtendedBits b) {
    return a.significand == b.significand && a.signExponent == b.signExponent;
}

// A double's value held as an Extended, back as the double.
double asDouble(ExtendedBits bits) {
    const double sign = (bits.signExponent & 0x8000) ? -1.0 : 1.0;
    const int biased = bits.signExponent & 0x7FFF;
    if (biased == 0x7FFF) return sign * HUGE_VAL;
    return sign * std::ldexp(static_cast<double>(bits.significand), biased - 16383 - 63);
}

void checkSimpleDecimal(std::string_view line, const Conversion& result) {
    const std::optional<DecimalNumber> number = simpleDecimal(line);
    if (!number) return;
    const std::string text(withoutBlanksAround(line));
    const double expected = std::strtod(text.c_str(), nullptr);
    const double nearest = asDouble(nearestDouble(*number));
    require(std::memcmp(&nearest, &expected, sizeof nearest) == 0, "the nearest double differs from strtod");
    if constexpr (LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384) {
        const long double extended = std::strtold(text.c_str(), nullptr);
        ExtendedBits expectedBits{};
        std::memcpy(&expectedBits, &extended, 10);
        require(sameBits(nearestExtended(*number), expectedBits), "the nearest Extended differs from strtold");
    }
    const double rounded = std::nearbyint(expected);
    const Conversion fromDouble = std::isfinite(rounded) && rounded >= -32768 && rounded <= 32767
                                      ? Conversion{ConversionFault::none, static_cast<Integer>(rounded)}
                                      : Conversion{ConversionFault::overflow, 0};
    require(result == fromDouble, "a decimal line differs from its double rounded to an Integer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);

    establishNumericEnvironment();
    Conversion result = convertNumber(line);
    require((arithmeticStatus() & detail::fatalFlags) == 0, "left an arithmetic fault flag set");
    require(result.fault == ConversionFault::none || result.fault == ConversionFault::syntax ||
                result.fault == ConversionFault::overflow || result.fault == ConversionFault::typeMismatch,
            "a fault outside its three kinds");
    require(result.fault == ConversionFault::none || result.value == 0, "a value beside a fault");
    require(faultMessage(result.fault).empty() ==
                (result.fault == ConversionFault::none || result.fault == ConversionFault::syntax),
            "a value fault without its message");

    require(convertNumber(" " + line) == result, "a leading blank changed the result");
    require(convertNumber(line + " ") == result, "a trailing blank changed the result");

    if (auto expected = referenceDecimal(line))
        require(result == *expected, "a decimal line differs from the reference");
    checkSimpleDecimal(line, result);
    if (auto expected = referenceHexadecimal(line))
        require(result == *expected, "a hexadecimal line differs from the reference");
    return 0;
}
