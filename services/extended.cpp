/*
 * Computes with 80-bit extended values, a 64-bit significand with an explicit leading bit plus
 * sign and biased exponent, using integers alone. Outside the quick paths an operand is classified
 * first; invalid encodings, NaNs, infinities and zeros are settled in that order, and the rest is
 * unpacked to normalised form. The magnitude routines build a 128-bit result, its upper half the
 * significand to keep and its lower half what decides the rounding, and hand it to round. Faults
 * are raised in faultFlags() while a result is still returned. The members of Extended convert,
 * floor and compare.
 */
#include "services/extended.h"

namespace whirl::software {

namespace detail {
namespace {

constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;
constexpr ExtendedBits defaultNaN{0xC000000000000000ull, 0xFFFF};

enum class Kind { zero, finite, infinity, quietNaN, signallingNaN, invalid };

// Subnormals and pseudo-denormals are finite; an unnormal (a nonzero exponent without the leading
// bit) and the pseudo-infinities and pseudo-NaNs are invalid operands.
Kind classify(ExtendedBits x) {
    const unsigned exponent = x.signExponent & exponentMask;
    // Decided before the leading bit is looked at, since a subnormal rightly lacks it.
    if (exponent == 0) return x.significand == 0 ? Kind::zero : Kind::finite;
    if (!(x.significand & leadingBit)) return Kind::invalid;
    if (exponent != exponentMask) return Kind::finite;
    if (x.significand == leadingBit) return Kind::infinity;
    return (x.significand & quietBit) ? Kind::quietNaN : Kind::signallingNaN;
}

// Kind::invalid does not count as a NaN here, so callers test for it separately.
bool isNaN(Kind kind) { return kind == Kind::quietNaN || kind == Kind::signallingNaN; }

// The value is significand x 2^(exponent - exponentBias - 63), with the exponent still biased.
struct Unpacked {
    std::uint16_t sign;
    int exponent;               // below 1 for subnormals
    std::uint64_t significand;  // leading bit set
};

// A finite nonzero value with its significand normalised.
Unpacked unpack(ExtendedBits x) {
    const auto sign = static_cast<std::uint16_t>(x.signExponent & signBit);
    const int exponent = x.signExponent & exponentMask;
    if (exponent != 0) return {sign, exponent, x.significand};
    // Exponent field 0 has the scale of field 1, so the shift is taken off 1: a significand of 1
    // shifts by 63 and gets exponent -62. Zero must not come here, as its shift would be 64.
    const int shift = std::countl_zero(x.significand);
    return {sign, 1 - shift, x.significand << shift};
}

ExtendedBits invalidOperation() {
    faultFlags().raise(invalidFlag);
    return defaultNaN;
}

// Sign and payload survive; just the quiet bit is added.
ExtendedBits quieted(ExtendedBits x) { return {x.significand | quietBit, x.signExponent}; }

ExtendedBits infinity(std::uint16_t sign) { return {leadingBit, static_cast<std::uint16_t>(sign | exponentMask)}; }

// At least one operand is a NaN and neither is invalid.
ExtendedBits propagateNaN(ExtendedBits a, Kind kindA, ExtendedBits b, Kind kindB) {
    // A signalling operand raises the flag, whichever NaN is returned. A lone NaN wins, a quiet
    // one beats a signalling one, then the larger significand counts, and between equal
    // significands a positive one is preferred.
    if (kindA == Kind::signallingNaN || kindB == Kind::signallingNaN) faultFlags().raise(invalidFlag);
    if (!isNaN(kindB)) return quieted(a);
    if (!isNaN(kindA)) return quieted(b);
    if (kindA != kindB) return quieted(kindA == Kind::quietNaN ? a : b);
    if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
    return quieted((a.signExponent & signBit) ? b : a);
}

// Both operands nonzero and finite, given as sign, exponent and a significand with its leading
// bit set (for subnormal operands the exponent lies below 1). b carries the sign it is added with.
// Both are aligned to the larger exponent with 62 spare bits below, so that a difference comes out
// in two's complement with bit 127 as its sign.
ExtendedBits addMagnitudes(std::uint16_t signA, int exponentA, std::uint64_t a, std::uint16_t signB, int exponentB,
                           std::uint64_t b) {
    const int exponent = exponentA > exponentB ? exponentA : exponentB;
    const int shiftA = exponent - exponentA, shiftB = exponent - exponentB;  // one of them 0
    Wide ma = Wide{a} << 62, mb = Wide{b} << 62;
    // One of the shifts is 0, so the OR is the other one. Up to 62 the bits shifted out are zeros
    // and a plain shift is exact.
    if ((shiftA | shiftB) > 62) [[unlikely]] {
        // Beyond the spare bits the lost part only matters as a nonzero remainder.
        auto align = [](Wide m, int shift) {
            return shift == 0 ? m : shift < 127 ? (m >> shift) | Wide{(m << (128 - shift)) != 0} : Wide{1};
        };
        ma = align(ma, shiftA);
        mb = align(mb, shiftB);
    } else {
        ma >>= shiftA;
        mb >>= shiftB;
    }
    const Wide subtract = Wide{0} - Wide{signA != signB};  // all ones or none
    // XOR with all ones and then subtracting all ones negates, so mb is added or subtracted
    // without a branch; the absolute value is taken the same way below.
    Wide m = ma + ((mb ^ subtract) - subtract);
    const Wide negative = Wide{0} - (m >> 127);
    m = (m ^ negative) - negative;
    // An exact cancellation is +0 when rounding to nearest.
    if (m == 0) [[unlikely]]
        return {0, 0};
    // An aligned operand has its leading bit at place 125, two zeros from the top, hence the 2
    // below: 1 + 1 reaches bit 126, shifts by 1 and ends one exponent higher.
    const int shift = leadingZeros(m);
    return round(static_cast<std::uint16_t>(signA ^ (static_cast<std::uint16_t>(negative) & signBit)),
                 exponent + 2 - shift, m << shift);
}

// A finite nonzero value in its own encoding: a pseudo-denormal becomes the normal it stands for.
ExtendedBits canonical(const Unpacked& x) { return round(x.sign, x.exponent, Wide{x.significand} << 64); }

ExtendedBits divideMagnitudes(std::uint16_t sign, const Unpacked& a, const Unpacked& b) {
    const Wide numerator = Wide{a.significand} << 64;
    // Both significands have their leading bit set, so their ratio lies between 1/2 and 2 and the
    // quotient has 64 or 65 bits. With 65, the half place is already there and the remainder marks
    // what lies below it.
    const Wide quotient = numerator / b.significand;
    const auto remainder = static_cast<std::uint64_t>(numerator - quotient * b.significand);
    if (quotient >> 64)
        return round(sign, a.exponent - b.exponent + exponentBias, quotient << 63 | Wide{remainder != 0});
    // A 64-bit quotient: one more bit from the remainder.
    Wide twice = Wide{remainder} << 1;
    // Doubling the remainder yields the next quotient bit, the half place that rounding needs. For
    // 1 / 3 the exponents 16383 and 16384 give 16383 - 16384 + 16383 - 1 = 16381, that is 2^-2
    // with a significand of 4/3.
    const bool half = twice >= b.significand;
    if (half) twice -= b.significand;
    return round(sign, a.exponent - b.exponent + exponentBias - 1,
                 quotient << 64 | Wide{half} << 63 | Wide{twice != 0});
}

}  // namespace

// Settles exponents that do not fit a normal number: from exponentMask on the result is an
// infinity with the overflow flag, below 1 it becomes subnormal or zero. The upper half of m is
// the significand, the lower half the bits to round away.
ExtendedBits roundOutsideNormalRange(std::uint16_t sign, int exponent, Wide m) {
    if (exponent >= exponentMask) {
        faultFlags().raise(overflowFlag);
        return infinity(sign);
    }
    if (exponent >= 1) return round(sign, exponent, m);
    // Subnormal: shifted to exponent 1, the bits shifted out kept as one nonzero bit.
    const int shift = 1 - exponent;
    // The test keeps the shift counts below 128. For exponent -200 the shift is 201, just the
    // nonzero mark remains, and the value rounds to zero.
    m = shift < 128 ? (m >> shift) | Wide{(m << (128 - shift)) != 0} : Wide{m != 0};
    auto high = static_cast<std::uint64_t>(m >> 64);
    const auto low = static_cast<std::uint64_t>(m);
    // The lower half is compared with one half: more rounds up, and a tie goes to the even
    // significand.
    if (low > leadingBit || (low == leadingBit && (high & 1))) ++high;
    // Rounding up to the leading bit gives the smallest normal number.
    return {high, static_cast<std::uint16_t>(sign | (high >> 63))};
}

// negateB is XORed into b's sign, so signBit turns the addition into a subtraction and 0 leaves it
// as it is.
ExtendedBits addSpecial(ExtendedBits a, ExtendedBits b, std::uint16_t negateB) {
    const Kind kindA = classify(a), kindB = classify(b);
    if (kindA == Kind::invalid || kindB == Kind::invalid) return invalidOperation();
    // A NaN keeps its sign even when it is subtracted.
    if (isNaN(kindA) || isNaN(kindB)) return propagateNaN(a, kindA, b, kindB);
    b.signExponent ^= negateB;
    if (kindA == Kind::infinity) {
        if (kindB == Kind::infinity && ((a.signExponent ^ b.signExponent) & signBit)) return invalidOperation();
        return a;
    }
    if (kindB == Kind::infinity) return b;
    // Two zeros give -0 when both are negative, otherwise +0.
    if (kindA == Kind::zero && kindB == Kind::zero)
        return {0, static_cast<std::uint16_t>(a.signExponent & b.signExponent)};
    // Adding zero still re-encodes the other operand, which may be a pseudo-denormal.
    if (kindA == Kind::zero) return canonical(unpack(b));
    if (kindB == Kind::zero) return canonical(unpack(a));
    const Unpacked x = unpack(a), y = unpack(b);
    return addMagnitudes(x.sign, x.exponent, x.significand, y.sign, y.exponent, y.significand);
}

// Two normal operands more than 63 binades apart.
ExtendedBits addFar(ExtendedBits a, ExtendedBits b, std::uint16_t negateB) {
    return addMagnitudes(a.signExponent & signBit, a.signExponent & exponentMask, a.significand,
                         (b.signExponent ^ negateB) & signBit, b.signExponent & exponentMask, b.significand);
}

ExtendedBits multiplySpecial(ExtendedBits a, ExtendedBits b) {
    const Kind kindA = classify(a), kindB = classify(b);
    if (kindA == Kind::invalid || kindB == Kind::invalid) return invalidOperation();
    if (isNaN(kindA) || isNaN(kindB)) return propagateNaN(a, kindA, b, kindB);
    const auto sign = static_cast<std::uint16_t>((a.signExponent ^ b.signExponent) & signBit);
    if (kindA == Kind::infinity || kindB == Kind::infinity) {
        if (kindA == Kind::zero || kindB == Kind::zero) return invalidOperation();
        return infinity(sign);
    }
    if (kindA == Kind::zero || kindB == Kind::zero) return {0, sign};
    const Unpacked x = unpack(a), y = unpack(b);
    return multiplyMagnitudes(sign, x.exponent, x.significand, y.exponent, y.significand);
}

ExtendedBits divide(ExtendedBits a, ExtendedBits b) {
    const auto sign = static_cast<std::uint16_t>((a.signExponent ^ b.signExponent) & signBit);
    if (isNormal(a) && isNormal(b)) [[likely]]
        return divideMagnitudes(sign, unpack(a), unpack(b));
    const Kind kindA = classify(a), kindB = classify(b);
    if (kindA == Kind::invalid || kindB == Kind::invalid) return invalidOperation();
    if (isNaN(kindA) || isNaN(kindB)) return propagateNaN(a, kindA, b, kindB);
    if (kindA == Kind::infinity) return kindB == Kind::infinity ? invalidOperation() : infinity(sign);
    if (kindB == Kind::infinity) return {0, sign};
    // An infinite dividend has returned above, so infinity / 0 raises no flag. A finite nonzero
    // dividend raises divide-by-zero, and 0 / 0 is invalid.
    if (kindB == Kind::zero) {
        if (kindA == Kind::zero) return invalidOperation();
        faultFlags().raise(divideByZeroFlag);
        return infinity(sign);
    }
    if (kindA == Kind::zero) return {0, sign};
    return divideMagnitudes(sign, unpack(a), unpack(b));
}

// Expects an exponent field of 0 or 255: a normal single would pass through the tests below as an
// infinity or a NaN.
ExtendedBits widenSingleSpecial(std::uint32_t single) {
    const auto sign = static_cast<std::uint16_t>(single >> 16 & signBit);
    const std::uint32_t exponent = single >> 23 & 0xFF, fraction = single & 0x7FFFFF;
    if (exponent == 0) {
        if (fraction == 0) return {0, sign};
        // A subnormal single is fraction x 2^-149 and becomes normal here: fraction 1 shifts by
        // 63, leaving exponentBias - 149.
        const int shift = std::countl_zero(std::uint64_t{fraction});
        return {std::uint64_t{fraction} << shift, static_cast<std::uint16_t>(sign | (exponentBias + 63 - 149 - shift))};
    }
    if (fraction == 0) return infinity(sign);
    if (!(fraction & 0x400000)) faultFlags().raise(invalidFlag);
    // Shifting by 40 moves the single's quiet bit from place 22 to place 62, with the payload
    // below it.
    return {leadingBit | quietBit | std::uint64_t{fraction} << 40, static_cast<std::uint16_t>(sign | exponentMask)};
}

std::uint32_t roundToSingleSpecial(ExtendedBits x) {
    const auto sign = static_cast<std::uint32_t>(x.signExponent & signBit) << 16;
    switch (classify(x)) {
        case Kind::invalid: faultFlags().raise(invalidFlag); return 0xFFC00000u;
        case Kind::zero: return sign;
        case Kind::infinity: return sign | 0x7F800000u;
        case Kind::signallingNaN: faultFlags().raise(invalidFlag); [[fallthrough]];
        case Kind::quietNaN: return sign | 0x7FC00000u | static_cast<std::uint32_t>(x.significand >> 40 & 0x3FFFFF);
        case Kind::finite: break;
    }
    const Unpacked value = unpack(x);
    const int exponent = value.exponent - 16256;  // the single's biased exponent
    if (exponent >= 255) {
        faultFlags().raise(overflowFlag);
        return sign | 0x7F800000u;
    }
    // Normal singles keep 24 bits; subnormals fewer, down to none at all.
    const int shift = exponent >= 1 ? 40 : 40 + 1 - exponent;
    if (shift > 64) return sign;  // below half the smallest subnormal
    // A 64-bit value cannot be shifted by 64, so that case is spelled out: the whole significand
    // is the rest, and exactly half the smallest subnormal ties to zero.
    std::uint64_t kept = shift == 64 ? 0 : value.significand >> shift;
    const std::uint64_t rest = shift == 64 ? value.significand : value.significand & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    kept += rest > half || (rest == half && (kept & 1));
    // Rounding up to 2^23 yields the encoding of the smallest normal single.
    if (exponent < 1) return sign | static_cast<std::uint32_t>(kept);
    // kept includes the leading bit, which adds one to the exponent field, hence exponent - 1: for
    // 1.0, 126 << 23 plus 0x800000 gives 0x3F800000. A carry from rounding moves into the exponent
    // the same way, up to the infinity pattern tested next.
    const auto bits = static_cast<std::uint32_t>((static_cast<std::uint64_t>(exponent - 1) << 23) + kept);
    if (bits >= 0x7F800000u) faultFlags().raise(overflowFlag);
    return sign | bits;
}

}  // namespace detail

using detail::exponentBias;
using detail::exponentMask;
using detail::leadingBit;
using detail::signBit;

Extended Extended::fromDouble(double wide) {
    const auto bits = std::bit_cast<std::uint64_t>(wide);
    const auto sign = static_cast<std::uint16_t>(bits >> 48 & signBit);
    const auto exponent = static_cast<std::uint32_t>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
    // Unsigned wrap-around makes one test of two: exponent 0 becomes huge and 0x7FF becomes 0x7FE,
    // so just 1 to 2046 pass.
    if (exponent - 1 < 0x7FEu)
        return fromBits({(fraction | 0x10000000000000ull) << 11,
                         static_cast<std::uint16_t>(sign | (exponent + exponentBias - 1023))});
    if (exponent == 0) {
        if (fraction == 0) return fromBits({0, sign});
        // A subnormal double is fraction x 2^-1074, which the wider exponent range holds as a
        // normal value.
        const int shift = std::countl_zero(fraction);
        return fromBits({fraction << shift, static_cast<std::uint16_t>(sign | (exponentBias + 63 - 1074 - shift))});
    }
    if (fraction == 0) return fromBits(detail::infinity(sign));
    if (!(fraction & 0x8000000000000ull)) faultFlags().raise(invalidFlag);
    return fromBits({leadingBit | detail::quietBit | fraction << 11, static_cast<std::uint16_t>(sign | exponentMask)});
}

Extended Extended::floorToWhole() const {
    using detail::Kind;
    switch (detail::classify(value)) {
        case Kind::invalid: return fromBits(detail::invalidOperation());
        case Kind::signallingNaN: faultFlags().raise(invalidFlag); return fromBits(detail::quieted(value));
        case Kind::quietNaN:
        case Kind::infinity:
        case Kind::zero: return *this;
        case Kind::finite: break;
    }
    const bool negative = value.signExponent & signBit;
    const int exponent = value.signExponent & exponentMask;
    // Below 1 in magnitude (subnormals included).
    if (exponent < exponentBias) return negative ? fromWhole(-1) : Extended{};
    // The number of significand bits below the units place; at 0 or fewer the value is already
    // whole.
    const int fractionBits = 63 - (exponent - exponentBias);
    if (fractionBits <= 0) return *this;
    const std::uint64_t unit = std::uint64_t{1} << fractionBits;
    if (!(value.significand & (unit - 1))) return *this;
    // Clearing the fraction moves toward zero, so a negative value then goes one unit further:
    // -2.5 becomes -2, then -3. For -3.5 the sum wraps to 0, and the next power of two gives -4.
    std::uint64_t significand = value.significand & ~(unit - 1);
    std::uint16_t signExponent = value.signExponent;
    if (negative) {
        significand += unit;
        if (significand == 0) {  // up to the next power of two
            significand = leadingBit;
            ++signExponent;
        }
    }
    return fromBits({significand, signExponent});
}

std::optional<std::int16_t> Extended::nearestInteger() const {
    using detail::Kind;
    const Kind kind = detail::classify(value);
    if (kind == Kind::zero) return 0;
    if (kind != Kind::finite) return std::nullopt;
    const int exponent = (value.signExponent & exponentMask) - exponentBias;
    // An exponent of 15 still passes, because -32768 has it.
    if (exponent >= 16) return std::nullopt;
    if (exponent < -1) return 0;  // below one half, subnormals included
    // The whole part, and the fraction scaled so that one half is the leading bit.
    std::uint64_t whole = exponent < 0 ? 0 : value.significand >> (63 - exponent);
    // For 2.5 the whole part is 2 and the fraction is exactly the leading bit, a tie that stays at
    // the even 2; 3.5 goes to 4. For exponent -1 the significand itself is the fraction.
    const std::uint64_t fraction = exponent < 0 ? value.significand : value.significand << (exponent + 1);
    if (fraction > leadingBit || (fraction == leadingBit && (whole & 1))) ++whole;
    const auto signedWhole =
        (value.signExponent & signBit) ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
    // Tested after rounding and with the sign: 32767.5 becomes 32768 and is refused, -32768.5
    // becomes -32768 and is accepted.
    if (signedWhole < -32768 || signedWhole > 32767) return std::nullopt;
    return static_cast<std::int16_t>(signedWhole);
}

std::partial_ordering Extended::compare(Extended other) const {
    using detail::Kind;
    const Kind kindA = detail::classify(value), kindB = detail::classify(other.value);
    if (kindA == Kind::invalid || kindB == Kind::invalid || detail::isNaN(kindA) || detail::isNaN(kindB)) {
        const bool signalling = kindA == Kind::invalid || kindB == Kind::invalid || kindA == Kind::signallingNaN ||
                                kindB == Kind::signallingNaN;
        // Quiet NaNs compare as unordered without a flag.
        if (signalling) faultFlags().raise(invalidFlag);
        return std::partial_ordering::unordered;
    }
    // Zeros of either sign count as positive; magnitudes order as exponent and significand.
    const bool negativeA = kindA != Kind::zero && (value.signExponent & signBit);
    const bool negativeB = kindB != Kind::zero && (other.value.signExponent & signBit);
    if (negativeA != negativeB) return negativeA ? std::partial_ordering::less : std::partial_ordering::greater;
    auto magnitude = [](ExtendedBits x) {
        unsigned exponent = x.signExponent & exponentMask;
        // Field 1 has the same scale as field 0, so both encodings of one number compare equal.
        if (exponent == 0 && (x.significand & leadingBit)) exponent = 1;  // a pseudo-denormal
        return detail::Wide{exponent} << 64 | x.significand;
    };
    const detail::Wide a = magnitude(value), b = magnitude(other.value);
    if (a == b) return std::partial_ordering::equivalent;
    // Between two negative values the larger magnitude is the smaller number, so the result flips:
    // with -3 and -2, a < b is false and the answer is less.
    return (a < b) != negativeA ? std::partial_ordering::less : std::partial_ordering::greater;
}

}  // namespace whirl::software
