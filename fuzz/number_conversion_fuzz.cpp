// The number conversion fed any line of bytes: always a value or one of its three faults, the
// arithmetic fault flags left as they were (a stale flag would surface later as a false
// "Overflow"), blanks around the line of no account, and the simple line shapes checked against
// a reference computed here in exact decimal arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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
    if (auto expected = referenceHexadecimal(line))
        require(result == *expected, "a hexadecimal line differs from the reference");
    return 0;
}
