#include "services/number_conversion.h"

#include <cstdint>

#include "services/decimal_conversion.h"

namespace whirl {

namespace {
constexpr int significantDigitLimit = 18;
// Far beyond any double, yet small enough that adding the shift of a 255-character line to it
// cannot overflow.
constexpr long exponentClamp = 100000;
constexpr std::int64_t lowestInteger = -32768, highestInteger = 32767;
constexpr std::int64_t lowestLong = -2147483648LL, highestLong = 2147483647LL;

class Reader {
public:
    explicit Reader(std::string_view line) : text(line) {}
    int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
    void advance() { ++at; }
    void skipBlanks() {
        while (peek() == ' ') advance();
    }
    bool atEnd() const { return at >= text.size(); }

private:
    std::string_view text;
    std::size_t at = 0;
};

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int digitValue(int c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value < base ? value : -1;
}

// A number as read, before its type mark and its range are checked.
struct ReadNumber {
    bool overflow = false;      // an `&` number of more than 32 bits, found while reading
    bool plainInteger = false;  // no point and no exponent
    bool exactKnown = false;    // exactValue holds the integer exactly
    std::int64_t exactValue = 0;
    Extended value = widenWhole(0);
};

ReadNumber readAmpersandNumber(Reader& reader) {
    reader.advance();  // the "&"
    int base = 8;
    int c = reader.peek();
    if (c == 'H' || c == 'h') {
        base = 16;
        reader.advance();
    } else if (c == 'O' || c == 'o') {
        reader.advance();
    }
    bool negative = false;
    c = reader.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        reader.advance();
    }
    ReadNumber number;
    std::uint64_t u = 0;
    for (int digit; (digit = digitValue(reader.peek(), base)) >= 0; reader.advance()) {
        u = u * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (u > 0xFFFFFFFFu) {
            number.overflow = true;
            return number;
        }
    }
    if (negative) u = (0x100000000u - u) & 0xFFFFFFFFu;
    std::int64_t value = (!negative && u <= 0xFFFFu) ? static_cast<std::int16_t>(static_cast<std::uint16_t>(u))
                                                     : static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    number.plainInteger = true;
    number.exactKnown = true;
    number.exactValue = value;
    number.value = widenWhole(value);
    return number;
}

ReadNumber readDecimalNumber(Reader& reader) {
    bool negative = false;
    int c = reader.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        reader.advance();
    }
    char digits[significantDigitLimit];
    int digitCount = 0;
    long pointShift = 0;  // the power of ten by which the kept digits are to be scaled
    bool sawPoint = false, sawDigit = false, sawExponent = false;
    for (;;) {
        reader.skipBlanks();
        c = reader.peek();
        if (isDigit(c)) {
            sawDigit = true;
            if (digitCount == 0 && c == '0') {
                if (sawPoint) --pointShift;
            } else if (digitCount < significantDigitLimit) {
                digits[digitCount++] = static_cast<char>(c);
                if (sawPoint) --pointShift;
            } else if (!sawPoint) {
                ++pointShift;
            }
        } else if (c == '.' && (!sawPoint || !sawDigit)) {
            // A second point before any digit still belongs to the number.
            sawPoint = true;
        } else {
            break;
        }
        reader.advance();
    }
    long exponent = 0;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        sawExponent = true;
        reader.advance();
        reader.skipBlanks();
        bool exponentNegative = false;
        c = reader.peek();
        if (c == '+' || c == '-') {
            exponentNegative = c == '-';
            reader.advance();
        }
        for (;;) {
            reader.skipBlanks();
            c = reader.peek();
            if (!isDigit(c)) break;
            if (exponent < exponentClamp) exponent = exponent * 10 + (c - '0');
            reader.advance();
        }
        if (exponentNegative) exponent = -exponent;
    }
    reader.skipBlanks();

    ReadNumber number;
    number.plainInteger = !sawPoint && !sawExponent;
    // Without a significant digit the number is 0 (a plain integer when it has no point and no
    // exponent, so a lone "%" reads 0), whatever its exponent.
    if (digitCount == 0) {
        number.exactKnown = true;
        number.value = widenDouble(negative ? -0.0 : 0.0);
        return number;
    }
    if (number.plainInteger && pointShift == 0) {
        std::int64_t whole = 0;
        for (int i = 0; i < digitCount; ++i) whole = whole * 10 + (digits[i] - '0');
        number.exactKnown = true;
        number.exactValue = negative ? -whole : whole;
    }
    long scale = exponent + pointShift;
    if (scale > exponentClamp) scale = exponentClamp;
    if (scale < -exponentClamp) scale = -exponentClamp;
    std::uint64_t kept = 0;
    for (int i = 0; i < digitCount; ++i) kept = kept * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    // Beyond the double range this is an infinity, which the range check refuses.
    number.value = extendedOfBits(nearestDouble({negative, kept, static_cast<int>(scale)}));
    return number;
}

// To nearest, ties to even, without touching the arithmetic fault flags; false when the result
// lies outside -32768..32767 (an infinity included).
bool roundIntoInteger(Extended wide, Integer& result) {
    const std::optional<Integer> whole = nearestInteger(wide);
    if (!whole) return false;
    result = *whole;
    return true;
}

bool withinRange(const ReadNumber& number, std::int64_t lowest, std::int64_t highest) {
    return number.plainInteger && number.exactKnown && number.exactValue >= lowest && number.exactValue <= highest;
}
}  // namespace

Conversion convertNumber(std::string_view line) {
    Reader reader(line);
    reader.skipBlanks();
    bool ampersand = reader.peek() == '&';
    ReadNumber number = ampersand ? readAmpersandNumber(reader) : readDecimalNumber(reader);
    if (number.overflow) return {ConversionFault::overflow, 0};

    // After an `&` number the decimal rules for type marks apply to its value.
    int mark = reader.peek();
    if (mark == '%' || mark == '&' || mark == '!' || mark == '#') {
        if (mark == '%' && !withinRange(number, lowestInteger, highestInteger))
            return {ConversionFault::typeMismatch, 0};
        if (mark == '&' && !withinRange(number, lowestLong, highestLong)) return {ConversionFault::typeMismatch, 0};
        reader.advance();
    }

    Conversion result;
    if (!roundIntoInteger(number.value, result.value)) return {ConversionFault::overflow, 0};

    reader.skipBlanks();
    if (!reader.atEnd()) return {ConversionFault::syntax, 0};
    return result;
}

std::string_view faultMessage(ConversionFault fault) {
    switch (fault) {
        case ConversionFault::overflow: return "Overflow";
        case ConversionFault::typeMismatch: return "Type mismatch";
        default: return "";
    }
}

}  // namespace whirl
