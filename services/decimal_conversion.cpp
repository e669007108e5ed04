#include "services/decimal_conversion.h"

#include <algorithm>
#include <cassert>

namespace whirl {

namespace {
__extension__ typedef unsigned __int128 Wide;

constexpr int extendedBias = 16383;
constexpr std::uint16_t signBit = 0x8000;

struct BinaryFormat {
    int significandBits;
    int lowestExponent;   // of the smallest normal value
    int highestExponent;  // of the largest finite value
};
constexpr BinaryFormat doubleFormat{53, -1022, 1023}, extendedFormat{64, -16382, 16383};

// Powers of ten outside these bounds settle the result at once: 10^power alone passes the largest
// finite value, or digits below 10^20 times 10^power stay below half the smallest subnormal.
// 0.30103 is log10(2) rounded up.
constexpr int overflowPower(BinaryFormat format) { return (format.highestExponent + 1) * 30103 / 100000 + 1; }
constexpr int underflowPower(BinaryFormat format) {
    return -20 - (format.significandBits - format.lowestExponent) * 30103 / 100000 - 1;
}

constexpr int bitLength(Wide x) {
    int length = 0;
    for (; x != 0; x >>= 1) ++length;
    return length;
}

// Nonnegative whole numbers of up to 184 words, least significant word first: enough for 5^4970
// shifted left by 66 bits, the largest that the extended format's bounds let through.
class BigNumber {
public:
    static constexpr int capacity = 184;

    explicit BigNumber(std::uint64_t value = 0) {
        if (value != 0) word[size++] = value;
    }

    int bitLength() const { return size == 0 ? 0 : 64 * (size - 1) + (64 - __builtin_clzll(word[size - 1])); }

    void multiplyBy(std::uint64_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < size; ++i) {
            const Wide product = Wide{word[i]} * factor + carry;
            word[i] = static_cast<std::uint64_t>(product);
            carry = static_cast<std::uint64_t>(product >> 64);
        }
        if (carry != 0) append(carry);
    }

    void shiftLeft(int bits) {
        const int words = bits / 64, rest = bits % 64;
        if (size == 0 || bits == 0) return;
        assert(size + words + 1 <= capacity && "a power of ten past the bounds of the format");
        if (rest != 0) {
            word[size] = 0;
            for (int i = size; i > 0; --i) word[i] = word[i] << rest | word[i - 1] >> (64 - rest);
            word[0] <<= rest;
            ++size;
        }
        if (words != 0) {
            for (int i = size - 1; i >= 0; --i) word[i + words] = word[i];
            for (int i = 0; i < words; ++i) word[i] = 0;
            size += words;
        }
        trim();
    }

    // The leading `count` bits (at most 128), and whether any bit below them is set.
    Wide leadingBits(int count, bool& restNonzero) const {
        const int length = bitLength();
        restNonzero = false;
        if (length <= count) return value(0);
        const int shift = length - count;
        const int words = shift / 64, rest = shift % 64;
        for (int i = 0; i < words && !restNonzero; ++i) restNonzero = word[i] != 0;
        if (rest != 0 && (word[words] << (64 - rest)) != 0) restNonzero = true;
        const Wide low = value(words);
        const Wide above = words + 2 < size ? Wide{word[words + 2]} : 0;
        return rest == 0 ? low : (low >> rest | above << (128 - rest));
    }

    friend bool operator>=(const BigNumber& a, const BigNumber& b) {
        if (a.size != b.size) return a.size > b.size;
        for (int i = a.size - 1; i >= 0; --i)
            if (a.word[i] != b.word[i]) return a.word[i] > b.word[i];
        return true;
    }

    // this -= other, for other <= this.
    void subtract(const BigNumber& other) {
        std::uint64_t borrow = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint64_t subtrahend = i < other.size ? other.word[i] : 0;
            const Wide difference = Wide{word[i]} - subtrahend - borrow;
            word[i] = static_cast<std::uint64_t>(difference);
            borrow = static_cast<std::uint64_t>(difference >> 64) & 1;
        }
        trim();
    }

    // a x factor, for a factor below 2^128.
    static BigNumber product(const BigNumber& a, Wide factor) {
        BigNumber low = a, high = a;
        low.multiplyBy(static_cast<std::uint64_t>(factor));
        high.multiplyBy(static_cast<std::uint64_t>(factor >> 64));
        high.shiftLeft(64);
        low.add(high);
        return low;
    }

    bool isZero() const { return size == 0; }

private:
    std::uint64_t word[capacity];
    int size = 0;  // words in use; the top one is nonzero

    Wide value(int from) const {
        const Wide low = from < size ? word[from] : 0, high = from + 1 < size ? word[from + 1] : 0;
        return high << 64 | low;
    }
    void append(std::uint64_t value) {
        assert(size < capacity && "a power of ten past the bounds of the format");
        word[size++] = value;
    }
    void trim() {
        while (size > 0 && word[size - 1] == 0) --size;
    }
    void add(const BigNumber& other) {
        std::uint64_t carry = 0;
        const int length = std::max(size, other.size);
        for (int i = 0; i < length; ++i) {
            const Wide sum = Wide{i < size ? word[i] : 0} + (i < other.size ? other.word[i] : 0) + carry;
            word[i] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
        size = length;
        if (carry != 0) append(carry);
    }
};

BigNumber powerOfFive(int exponent) {
    constexpr std::uint64_t fiveToThe27 = 7450580596923828125u;  // the largest power of five in a word
    BigNumber power(1);
    for (; exponent >= 27; exponent -= 27) power.multiplyBy(fiveToThe27);
    std::uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    power.multiplyBy(rest);
    return power;
}

Wide shiftRight(Wide x, int bits) { return bits >= 128 ? 0 : x >> bits; }

ExtendedBits infinity(std::uint16_t sign) {
    return {std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
}

// (whole + a fraction that is nonzero exactly when `inexact`) x 2^exponent, rounded to the format.
ExtendedBits roundToFormat(Wide whole, bool inexact, int exponent, BinaryFormat format, std::uint16_t sign) {
    const int precision = format.significandBits;
    const int leading = bitLength(whole) - 1 + exponent;
    if (leading > format.highestExponent) return infinity(sign);
    // The place of the last bit kept: fixed below the normal range.
    int last = std::max(leading, format.lowestExponent) - (precision - 1);
    const int dropped = last - exponent;
    Wide kept;
    if (dropped <= 0) {
        assert(!inexact && "too few bits to round");
        kept = whole << -dropped;
    } else {
        kept = shiftRight(whole, dropped);
        const bool half = (shiftRight(whole, dropped - 1) & 1) != 0;
        const bool belowHalf = inexact || (dropped - 1 < 128 && (whole & ((Wide{1} << (dropped - 1)) - 1)) != 0);
        if (half && (belowHalf || (kept & 1) != 0)) ++kept;
    }
    if (kept == 0) return {0, sign};
    if ((kept >> precision) != 0) {  // rounded up to the next power of two
        kept >>= 1;
        ++last;
    }
    const auto significand = static_cast<std::uint64_t>(kept);
    const int zeros = __builtin_clzll(significand);
    const int top = last + 63 - zeros;
    if (top > format.highestExponent) return infinity(sign);
    if (top + extendedBias <= 0) return {significand, sign};  // an Extended subnormal
    return {significand << zeros, static_cast<std::uint16_t>(sign | (top + extendedBias))};
}

ExtendedBits nearest(DecimalNumber number, BinaryFormat format) {
    const std::uint16_t sign = number.negative ? signBit : 0;
    if (number.digits == 0) return {0, sign};
    const int power = number.powerOfTen;
    if (power >= overflowPower(format)) return infinity(sign);
    if (power <= underflowPower(format)) return {0, sign};

    if (power >= 0) {
        // digits x 5^power x 2^power: a whole number, of which the leading 128 bits are enough.
        BigNumber whole = powerOfFive(power);
        whole.multiplyBy(number.digits);
        bool inexact = false;
        const Wide leading = whole.leadingBits(128, inexact);
        return roundToFormat(leading, inexact, power + std::max(whole.bitLength() - 128, 0), format, sign);
    }

    // digits x 2^shift / 5^-power x 2^(power - shift), the quotient made at least 2^precision long so
    // that it holds every bit kept and the one after; the remainder tells the rest.
    const BigNumber divisor = powerOfFive(-power);
    const int divisorLength = divisor.bitLength();
    BigNumber dividend(number.digits);
    const int shift = std::max(divisorLength + format.significandBits + 1 - dividend.bitLength(), 0);
    dividend.shiftLeft(shift);
    // An estimate from the leading bits, never above the quotient, then corrected.
    bool unused = false;
    const int dividendLength = dividend.bitLength();
    const Wide dividendLeading = dividend.leadingBits(128, unused);
    const Wide divisorLeading = divisor.leadingBits(64, unused) + (divisorLength > 64 ? 1 : 0);
    const int scale = std::max(dividendLength - 128, 0) - std::max(divisorLength - 64, 0);
    Wide quotient = dividendLeading / divisorLeading;
    quotient = scale >= 0 ? quotient << scale : shiftRight(quotient, -scale);
    BigNumber remainder = dividend;
    remainder.subtract(BigNumber::product(divisor, quotient));
    while (remainder >= divisor) {
        remainder.subtract(divisor);
        ++quotient;
    }
    return roundToFormat(quotient, !remainder.isZero(), power - shift, format, sign);
}
}  // namespace

ExtendedBits nearestDouble(DecimalNumber number) { return nearest(number, doubleFormat); }
ExtendedBits nearestExtended(DecimalNumber number) { return nearest(number, extendedFormat); }

}  // namespace whirl
