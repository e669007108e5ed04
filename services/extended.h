#pragma once
// The Extended format in integer arithmetic, bit for bit what the x87 unit computes with its
// 64-bit precision and rounding to nearest, ties to even:
//  - values in the x87 layout (ExtendedBits); subnormals with gradual underflow; pseudo-denormals
//    read as the same value with exponent 1; unnormals, pseudo-infinities and pseudo-NaNs are
//    invalid operands, as they are to the x87;
//  - a NaN operand comes out quieted (of two, the quiet one, else the larger significand, and of
//    two equal ones the positive); an invalid operation gives the default NaN (sign set,
//    significand 0xC000000000000000);
//  - invalid operation, division by zero and overflow are collected in faultFlags(), at the bit
//    positions of the x87 status word; underflow, inexact results and denormal operands are not.
// The common case (two normal operands, a normal result) is inline; the rest is out of line.
#include <bit>
#include <compare>
#include <cstdint>
#include <optional>
#include <utility>

#include "services/extended_bits.h"

namespace whirl::software {

inline constexpr unsigned invalidFlag = 0x01, divideByZeroFlag = 0x04, overflowFlag = 0x08;

// The faults raised since the flags were last cleared, sticky as the x87 unit's are. One set for
// each thread, as the x87 unit's status word is (the screensaver runs a program on each of
// several); establishing the numeric environment clears it.
class FaultFlags {
public:
    void raise(unsigned flag) { raised |= flag; }
    unsigned read() const { return raised; }
    void clear() { raised = 0; }

private:
    unsigned raised = 0;
};

inline FaultFlags& faultFlags() {
    static constinit thread_local FaultFlags flags;
    return flags;
}

namespace detail {
__extension__ typedef unsigned __int128 Wide;  // GCC and clang, x86-64, ARM64 and wasm32 alike

constexpr std::uint16_t signBit = 0x8000, exponentMask = 0x7FFF, exponentBias = 16383;
constexpr std::uint64_t leadingBit = std::uint64_t{1} << 63;

// A normal number: exponent 1..0x7FFE and the leading bit set.
constexpr bool isNormal(ExtendedBits x) {
    return static_cast<unsigned>((x.signExponent & exponentMask) - 1) < 0x7FFEu && (x.significand & leadingBit);
}

constexpr int leadingZeros(Wide m) {
    const auto high = static_cast<std::uint64_t>(m >> 64);
    return high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
}

// Everything that is not the inline common case.
ExtendedBits roundOutsideNormalRange(std::uint16_t sign, int exponent, Wide m);
ExtendedBits addSpecial(ExtendedBits a, ExtendedBits b, std::uint16_t negateB);
ExtendedBits addFar(ExtendedBits a, ExtendedBits b, std::uint16_t negateB);
ExtendedBits multiplySpecial(ExtendedBits a, ExtendedBits b);
ExtendedBits divide(ExtendedBits a, ExtendedBits b);
ExtendedBits widenSingleSpecial(std::uint32_t single);
std::uint32_t roundToSingleSpecial(ExtendedBits x);

// high:low (the leading bit of high set, the lowest bit of low possibly standing for further
// nonzero bits) scaled by 2^(exponent - 16383 - 127), rounded to 64 bits. In 64-bit halves and
// without branches on the data: GCC keeps 128-bit temporaries in memory, and a mispredicted
// rounding direction costs more than the rounding.
[[gnu::always_inline]] inline ExtendedBits round(std::uint16_t sign, int exponent, std::uint64_t high,
                                                 std::uint64_t low) {
    if (static_cast<unsigned>(exponent - 1) < 0x7FFEu) [[likely]] {
        high += (low > leadingBit) | ((low == leadingBit) & high);
        if (high == 0) [[unlikely]] {  // carried out of the significand
            high = leadingBit;
            if (++exponent == exponentMask) return roundOutsideNormalRange(sign, exponent, Wide{1} << 127);
        }
        return {high, static_cast<std::uint16_t>(sign | exponent)};
    }
    return roundOutsideNormalRange(sign, exponent, Wide{high} << 64 | low);
}
inline ExtendedBits round(std::uint16_t sign, int exponent, Wide m) {
    return round(sign, exponent, static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m));
}

// Both operands normal. (One comparison of the larger exponent less one: the exponents 0 and
// 0x7FFF wrap to the top.)
[[gnu::always_inline]] inline bool bothNormal(ExtendedBits a, ExtendedBits b) {
    const unsigned exponentA = (a.signExponent & exponentMask) - 1u, exponentB = (b.signExponent & exponentMask) - 1u;
    return ((exponentA > exponentB ? exponentA : exponentB) < 0x7FFEu) & ((a.significand & b.significand) >> 63);
}

// Two normal operands: the common case inline, without a branch that follows the data (the
// signs, which operand is larger), each of which would be mispredicted half the time.
[[gnu::always_inline]] inline ExtendedBits add(ExtendedBits a, ExtendedBits b, std::uint16_t negateB) {
    if (!bothNormal(a, b)) [[unlikely]]
        return addSpecial(a, b, negateB);
    const unsigned exponentA = a.signExponent & exponentMask, exponentB = b.signExponent & exponentMask;
    // The operand of the larger magnitude first, so that a difference is not negative.
    const bool bLarger = (exponentB > exponentA) | ((exponentB == exponentA) & (b.significand > a.significand));
    const std::uint64_t swap = 0 - static_cast<std::uint64_t>(bLarger);
    const std::uint64_t exchange = (a.significand ^ b.significand) & swap;
    const std::uint64_t big = a.significand ^ exchange, small = b.significand ^ exchange;
    const unsigned exponent = exponentA > exponentB ? exponentA : exponentB;
    const unsigned gap = 2 * exponent - exponentA - exponentB;
    const std::uint16_t signs = a.signExponent ^ b.signExponent ^ negateB;
    const auto sign = static_cast<std::uint16_t>((a.signExponent ^ (signs & swap)) & signBit);
    if (gap > 63) [[unlikely]]
        return addFar(a, b, negateB);
    // high:low = big / 2 plus or minus small / 2 aligned below it, exact: the top bit is free for
    // the carry of a sum, and a difference is not negative.
    const std::uint64_t subtract = (signs & signBit) >> 15, mask = 0 - subtract;
    const std::uint64_t smallHigh = (small >> 1) >> gap, smallLow = small << (63 - gap);
    std::uint64_t low;
    const bool complementCarry = __builtin_add_overflow(smallLow ^ mask, subtract, &low);
    std::uint64_t high = (big >> 1) + (smallHigh ^ mask) + static_cast<std::uint64_t>(complementCarry);
    const bool lowCarry = __builtin_add_overflow(low, big << 63, &low);
    high += static_cast<std::uint64_t>(lowCarry);
    const int scale = static_cast<int>(exponent) + 1;
    if (high == 0) [[unlikely]] {
        // Close operands cancelled: the difference fits the low half.
        if (low == 0) return {0, 0};  // +0 when rounding to nearest
        const int shift = std::countl_zero(low);
        return round(sign, scale - 64 - shift, low << shift, 0);
    }
    const int shift = std::countl_zero(high);
    high = (high << shift) | ((low >> 1) >> (63 - shift));
    low <<= shift;
    return round(sign, scale - shift, high, low);
}

[[gnu::always_inline]] inline ExtendedBits multiplyMagnitudes(std::uint16_t sign, int exponentA, std::uint64_t a,
                                                              int exponentB, std::uint64_t b) {
    const Wide product = Wide{a} * b;  // 2^126 up to below 2^128
    std::uint64_t high = static_cast<std::uint64_t>(product >> 64), low = static_cast<std::uint64_t>(product);
    const std::uint64_t shift = (high >> 63) ^ 1;
    high = (high << shift) | ((low >> 63) & shift);
    low <<= shift;
    return round(sign, exponentA + exponentB - exponentBias + 1 - static_cast<int>(shift), high, low);
}

[[gnu::always_inline]] inline ExtendedBits multiply(ExtendedBits a, ExtendedBits b) {
    if (!isNormal(a) || !isNormal(b)) [[unlikely]]
        return multiplySpecial(a, b);
    return multiplyMagnitudes((a.signExponent ^ b.signExponent) & signBit, a.signExponent & exponentMask, a.significand,
                              b.signExponent & exponentMask, b.significand);
}
}  // namespace detail

class Extended {
public:
    constexpr Extended() = default;
    static constexpr Extended fromBits(ExtendedBits bits) {
        Extended x;
        x.value = bits;
        return x;
    }
    constexpr ExtendedBits bits() const { return value; }

    // Exact.
    static constexpr Extended fromWhole(std::int64_t whole) {
        if (whole == 0) return {};
        const std::uint16_t sign = whole < 0 ? detail::signBit : std::uint16_t{0};
        const std::uint64_t magnitude =
            whole < 0 ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
        const int shift = std::countl_zero(magnitude);
        return fromBits({magnitude << shift, static_cast<std::uint16_t>(sign | (detail::exponentBias + 63 - shift))});
    }
    // Exact; a signalling NaN comes out quieted, with the invalid flag.
    [[gnu::always_inline]] static Extended fromSingle(float single) {
        const auto bits = std::bit_cast<std::uint32_t>(single);
        const std::uint32_t exponent = bits >> 23 & 0xFF;
        if (exponent - 1 < 0xFEu) [[likely]] {
            const auto sign = static_cast<std::uint16_t>(bits >> 16 & detail::signBit);
            return fromBits({std::uint64_t{(bits & 0x7FFFFFu) | 0x800000u} << 40,
                             static_cast<std::uint16_t>(sign | (exponent + detail::exponentBias - 127))});
        }
        return fromBits(detail::widenSingleSpecial(bits));
    }
    static Extended fromDouble(double wide);

    // Round to nearest, ties to even, into binary32 with its subnormals; beyond the single range
    // an infinity and the overflow flag.
    [[gnu::always_inline]] float toSingle() const {
        const unsigned exponent = value.signExponent & detail::exponentMask;
        // The exponents of the normal singles: 16383 - 126 .. 16383 + 127.
        if (exponent - 16257u < 254u && (value.significand & detail::leadingBit)) [[likely]] {
            std::uint64_t kept = value.significand >> 40;
            const std::uint64_t rest = value.significand & 0xFFFFFFFFFFull;
            kept += (rest > 0x8000000000ull) | ((rest == 0x8000000000ull) & kept);
            // The leading bit adds one to the exponent field, a carry out of the significand one more;
            // past the largest single that gives exactly the infinity's bits.
            const auto bits = static_cast<std::uint32_t>(((exponent - 16257u) << 23) + kept);
            if (bits >= 0x7F800000u) [[unlikely]]
                faultFlags().raise(overflowFlag);
            return std::bit_cast<float>(bits | static_cast<std::uint32_t>(value.signExponent & detail::signBit) << 16);
        }
        return std::bit_cast<float>(detail::roundToSingleSpecial(value));
    }

    // The largest whole number not above the value, exactly (-0.5 gives -1, -0 stays -0).
    Extended floorToWhole() const;
    // To nearest, ties to even; nothing for a NaN, an infinity or a result outside -32768..32767.
    std::optional<std::int16_t> nearestInteger() const;
    // Numeric order, +0 equal to -0; unordered with a NaN or an invalid operand, and for a
    // signalling NaN or an invalid operand the invalid flag.
    std::partial_ordering compare(Extended other) const;

    constexpr Extended operator-() const {
        return fromBits({value.significand, static_cast<std::uint16_t>(value.signExponent ^ detail::signBit)});
    }
    [[gnu::always_inline]] friend Extended operator+(Extended a, Extended b) {
        return fromBits(detail::add(a.value, b.value, 0));
    }
    [[gnu::always_inline]] friend Extended operator-(Extended a, Extended b) {
        return fromBits(detail::add(a.value, b.value, detail::signBit));
    }
    [[gnu::always_inline]] friend Extended operator*(Extended a, Extended b) {
        return fromBits(detail::multiply(a.value, b.value));
    }
    friend Extended operator/(Extended a, Extended b) { return fromBits(detail::divide(a.value, b.value)); }

private:
    ExtendedBits value{0, 0};
};

}  // namespace whirl::software
