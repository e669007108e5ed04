#pragma once
// Sine and cosine of a magnitude in integer arithmetic alone, bit for bit the same on every processor.
//  - The magnitude is a finite, positive, normal Extended of at most 2^31; zeros, subnormals, NaNs,
//    infinities and larger magnitudes are the caller's.
//  - It is reduced exactly by c = 0xC90FDAA22168C235 x 2^-64 (pi/4 rounded to 64 bits): the quotient
//    q = floor(a / c), the remainder r = a - q c, the octant q mod 8, and the reduced angle t, which is
//    c - r for an odd q and r for an even one.
//  - sin t and cos t are rounded once to a 64-bit significand, to nearest, from values less than 2^-121
//    from the exact ones (relative): the correct rounding unless the exact value lies that close to a
//    halfway point.
//  - The octant exchanges and negates the two; a negated zero is -0.
// A quick sum, within 2^-77, settles the rounding of all but about one result in a thousand; those are
// summed again to 2^-121 (out of line). The quick sums start from the anchor k / 128 next below t,
// whose sine and cosine a table holds, and need only short series of the rest (angles below 1/128,
// rare in the frame loop, sum the series of t itself, out of line). Inline, and without a branch that
// chance decides: the frame loop needs up to 2,500 of these per frame.
#include <cstdint>

#include "services/extended_bits.h"

namespace whirl {

struct ReducedSineCosine {
    ExtendedBits sine;
    ExtendedBits cosine;
};

namespace trigonometry {
// 128-bit words: GCC and Clang have them on every target of the program (x86-64, ARM64, WebAssembly).
__extension__ typedef unsigned __int128 Wide;

constexpr int exponentBias = 16383;
constexpr std::uint64_t leadingBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quarterPiSignificand = 0xC90FDAA22168C235u;
// floor(2^127 / the significand of c): a quotient estimate at most 1 short, from one product.
constexpr std::uint64_t quarterPiReciprocal = static_cast<std::uint64_t>((Wide{1} << 127) / quarterPiSignificand);

constexpr std::uint64_t high(Wide w) { return static_cast<std::uint64_t>(w >> 64); }
constexpr std::uint64_t low(Wide w) { return static_cast<std::uint64_t>(w); }
// All ones when the condition holds, else zero.
constexpr std::uint64_t maskOf(bool condition) { return 0 - static_cast<std::uint64_t>(condition); }

// The quick sums' anchors are k h, h = 2^-anchorShift.
constexpr int anchorShift = 7;

// The reduced angle t = significand x 2^(exponent - 63), the significand normalized, or 0 for t = 0;
// and t in units of 2^-(64 + anchorShift), exact, once t >= h, else 0: the anchor's k in the high
// word, b = t - k h in the low one.
struct ReducedAngle {
    std::uint64_t significand;
    int exponent;
    unsigned octant;
    Wide fixed;
};

// t^2 in units of 2^-128, short by less than a unit (zero once t < 2^-64; exact for the remainders,
// multiples of 2^-64).
constexpr Wide squareOf(const ReducedAngle& t) {
    const int shift = -2 * t.exponent - 2;
    return shift < 128 ? (Wide{t.significand} * t.significand) >> shift : 0;
}

inline ReducedAngle reduceByQuarterPi(ExtendedBits magnitude) {
    const std::uint64_t significand = magnitude.significand;
    const int exponent = (magnitude.signExponent & 0x7FFF) - exponentBias;
    if (exponent < -1 || (exponent == -1 && significand < quarterPiSignificand)) {
        const Wide fixed = exponent >= -anchorShift ? Wide{significand} << (exponent + 1 + anchorShift) : 0;
        return {significand, exponent, 0, fixed};
    }
    // a x 2^64 is a whole number below 2^96, and so is q c x 2^64: the remainder is exact.
    const Wide scaled = Wide{significand} << (exponent + 1);
    // The estimate e, the product shifted right by 126 - exponent (at least 95), is q or q - 1: the
    // remainder r = a - e c lies in [0, 2 c). d = |c - r| gives t without correcting e first, t = d for
    // an odd e and c - d for an even one; q = e + 1 when r >= c.
    const std::uint64_t estimate = high(Wide{significand} * quarterPiReciprocal) >> (62 - exponent);
    const Wide difference = Wide{estimate + 1} * quarterPiSignificand - scaled;  // c - r
    const std::uint64_t negative = high(difference);                             // 0 or all ones
    const std::uint64_t distance = (low(difference) ^ negative) - negative;
    const auto octant = static_cast<unsigned>((estimate + (negative & 1) + (difference == 0)) & 7);
    const std::uint64_t rest = quarterPiSignificand - distance;
    const std::uint64_t angle = rest ^ ((rest ^ distance) & maskOf(estimate & 1));
    if (angle == 0) [[unlikely]]
        return {0, 0, octant, 0};
    const int zeros = __builtin_clzll(angle);
    return {angle << zeros, -1 - zeros, octant, Wide{angle} << anchorShift};
}

constexpr Wide factorial(int n) {
    Wide product = 1;
    for (int i = 2; i <= n; ++i) product *= static_cast<unsigned>(i);
    return product;
}

// 2^power / n!, to nearest, by long division; the quotient must stay below 2^128.
constexpr Wide scaledInverseFactorial(int n, int power) {
    const Wide divisor = factorial(n);
    Wide remainder = 1, quotient = 0;
    for (int i = 0; i < power; ++i) {
        remainder <<= 1;
        quotient <<= 1;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
    }
    return 2 * remainder >= divisor ? quotient + 1 : quotient;
}

// The same as a constant, computed once: the anchors' table sums the precise series at compile time,
// within every compiler's step limit.
template <int n, int power>
constexpr Wide scaledInverse = scaledInverseFactorial(n, power);

// The n with 2^n <= x < 2^(n + 1).
constexpr int floorLog2(Wide x) {
    int n = -1;
    for (; x != 0; x >>= 1) ++n;
    return n;
}

// Fixed point: a Wide in units of 2^-128 unless said otherwise. Each product is short of the exact one
// by less than the number of units given.

// a b, less than 3 units short: the product of the two low words is left out.
constexpr Wide multiplyHigh(Wide a, Wide b) {
    return Wide{high(a)} * high(b) + ((Wide{high(a)} * low(b)) >> 64) + ((Wide{low(a)} * high(b)) >> 64);
}

// a^2, less than 3 units short.
inline Wide squareHigh(Wide a) { return Wide{high(a)} * high(a) + (((Wide{high(a)} * low(a)) >> 64) << 1); }

// a b >> scale for a word b in units of 2^-(64 + scale), less than 2 units short.
inline Wide multiplyByWord(Wide a, std::uint64_t b, int scale) {
    return (Wide{high(a)} * b + ((Wide{low(a)} * b) >> 64)) >> scale;
}

// The two series, for n = 2j + offset: x = sum over j >= 1 of (-1)^(j+1) u^j / n!, so that
// sin t = t (1 - x) with offset 1 and cos t = 1 - x with offset 0, for u = t^2 below 0.62, where
// every term is smaller than the one before.

// The precise sum, by Horner's rule: the sum from term j on, divided by u^(j-1) (positive, at most its
// first term), each step less than 3 units short; the terms left out are below 2^-128.
constexpr int preciseLastTerm = 15;
template <int offset, int j>
constexpr Wide preciseSeriesFrom(Wide u) {
    constexpr Wide coefficient = scaledInverse<2 * j + offset, 128>;
    if constexpr (j == preciseLastTerm) {
        return coefficient;
    } else if constexpr (high(scaledInverseFactorial(2 * j + 2 + offset, 128)) == 0) {
        // The rest fits one word: u's low word adds less than a unit to its product.
        return coefficient - ((Wide{high(u)} * low(preciseSeriesFrom<offset, j + 1>(u))) >> 64);
    } else {
        return coefficient - multiplyHigh(u, preciseSeriesFrom<offset, j + 1>(u));
    }
}

// The quick sum: terms 1 to 3 as products of 128-bit powers of u, and the tail from term 4 to term 11
// (the ones left out are below 2^-88) in one word, in units of 2^-(64 + tailScale), by Estrin's scheme.
struct PowersOfSquare {
    Wide u, u2, u3, u4;
};
constexpr int firstTailTerm = 4, lastQuickTerm = 11;
template <int offset>
constexpr int tailScale = floorLog2(factorial(2 * firstTailTerm + offset));

// The sum over j = first .. first + count - 1 of (-1)^(j-first) u^(j-first) / n!, in units of
// 2^-(64 + tailScale); uToThe[i] is u^(2^i) in units of 2^-64. Positive, at most its first term.
template <int offset, int first, int count>
inline std::uint64_t quickTail(const std::uint64_t (&uToThe)[3]) {
    if constexpr (count == 1) {
        return low(scaledInverseFactorial(2 * first + offset, 64 + tailScale<offset>));
    } else {
        constexpr int half = count > 4 ? 4 : count > 2 ? 2 : 1;
        const std::uint64_t lower = quickTail<offset, first, half>(uToThe);
        const std::uint64_t upper = quickTail<offset, first + half, count - half>(uToThe);
        const std::uint64_t product = high(Wide{uToThe[half / 2]} * upper);
        return half == 1 ? lower - product : lower + product;
    }
}

template <int offset>
inline Wide quickSeries(const PowersOfSquare& p) {
    constexpr Wide first = scaledInverseFactorial(2 + offset, 128), second = scaledInverseFactorial(4 + offset, 128),
                   third = scaledInverseFactorial(6 + offset, 128);
    const std::uint64_t uToThe[3] = {high(p.u), high(p.u2), high(p.u4)};
    const std::uint64_t tail = quickTail<offset, firstTailTerm, lastQuickTerm - firstTailTerm + 1>(uToThe);
    return (multiplyHigh(p.u, first) - multiplyHigh(p.u2, second)) +
           (multiplyHigh(p.u3, third) - multiplyByWord(p.u4, tail, tailScale<offset>));
}

// sin t, its leading bit made bit 127, with the biased exponent of that bit; and cos t in units of
// 2^-128, between 2^127 and 2^128, where 0 stands for 2^128 (the cosine of a t below 2^-63).
struct Unrounded {
    Wide sine;
    int sineExponent;
    Wide cosine;
};

// From the sums of the sine series (x) and the cosine series (y): t (1 - x) lies between 0.89 t and t,
// 1 - y between 0.70 and 1.
constexpr Unrounded finishSums(const ReducedAngle& t, Wide x, Wide y) {
    const Wide tx = Wide{t.significand} * high(x) + ((Wide{t.significand} * low(x)) >> 64);
    Wide sine = (Wide{t.significand} << 64) - tx;
    const std::uint64_t below = 1 - high(sine >> 63);
    sine += sine & (Wide{0} - below);
    return {sine, t.exponent + exponentBias - static_cast<int>(below), -y};
}

// The quick sums of the series of t itself.
inline Unrounded sumSeriesQuickly(const ReducedAngle& t) {
    PowersOfSquare p;
    p.u = squareOf(t);
    p.u2 = squareHigh(p.u);
    p.u3 = multiplyHigh(p.u2, p.u);
    p.u4 = squareHigh(p.u2);
    return finishSums(t, quickSeries<1>(p), quickSeries<0>(p));
}

constexpr Unrounded sumPrecisely(const ReducedAngle& t) {
    const Wide u = squareOf(t);
    return finishSums(t, multiplyHigh(u, preciseSeriesFrom<1, 1>(u)), multiplyHigh(u, preciseSeriesFrom<0, 1>(u)));
}

// The quick sums from the anchor a = k h next below t, k = 1 .. 100, and b = t - a < h: with S = sin a,
// C = cos a (from the table), y = 1 - cos b = u / 2 - u^2 Qc and z = b - sin b = b u Rs for u = b^2,
//   sin t = S + C b - S y - C z,   cos t = C - S b - C y + S z,
// where y and z are single words and so are the series Qc = 1/4! - u/6! + u^2/8! and
// Rs = 1/3! - u/5! + u^2/7! - u^3/9!, u being below 2^-14.
constexpr int anchorCount = 101;

// sin a and cos a in units of 2^-128, within 2^8 units: the precise sums, truncated. In words, which
// load straight into the multiplications.
struct Anchor {
    std::uint64_t sineHigh, sineLow, cosineHigh, cosineLow;
    constexpr Wide sine() const { return Wide{sineHigh} << 64 | sineLow; }
    constexpr Wide cosine() const { return Wide{cosineHigh} << 64 | cosineLow; }
};
struct AnchorTable {
    Anchor at[anchorCount];  // k = 0 unused
};

constexpr AnchorTable makeAnchors() {
    AnchorTable table{};
    for (unsigned k = 1; k < anchorCount; ++k) {
        const int top = floorLog2(k);
        const Unrounded sums = sumPrecisely({std::uint64_t{k} << (63 - top), top - anchorShift, 0, 0});
        const Wide sine = sums.sine >> (exponentBias - 1 - sums.sineExponent);
        table.at[k] = {high(sine), low(sine), high(sums.cosine), low(sums.cosine)};
    }
    return table;
}
inline constexpr AnchorTable anchors = makeAnchors();

// 1/n! in units of 2^-(64 + inverseScale<n>), the finest that keep it below 2^64 (n >= 3).
template <int n>
constexpr int inverseScale = floorLog2(factorial(n));
template <int n>
constexpr std::uint64_t inverseWord = low(scaledInverse<n, 64 + inverseScale<n>>);

inline std::uint64_t productHigh(std::uint64_t a, std::uint64_t b) { return high(Wide{a} * b); }

inline Unrounded sumFromAnchor(const ReducedAngle& t) {
    const Anchor& anchor = anchors.at[high(t.fixed)];
    const std::uint64_t b = low(t.fixed);        // units of 2^-71
    const Wide square = Wide{b} * b;             // 2^-142
    const std::uint64_t u = high(square);        // 2^-78
    const std::uint64_t u2 = productHigh(u, u);  // 2^-92
    // Qc in units of 2^-68, within 2^-54, and Rs in units of 2^-66, within 2 units: the terms after
    // the first of Qc, and those after the second of Rs, need only the top halves of their factors.
    const std::uint64_t uTop = u >> 32, u2Top = u2 >> 32;
    const std::uint64_t qc =
        inverseWord<4> - ((uTop * (inverseWord<6> >> 32)) >> 19) + ((u2Top * (inverseWord<8> >> 32)) >> 39);
    const std::uint64_t rsTail = inverseWord<7> - ((uTop * (inverseWord<9> >> 32)) >> 20);  // 2^-76
    const std::uint64_t rs = inverseWord<3> - (productHigh(u, inverseWord<5>) >> 18) + ((u2Top * (rsTail >> 32)) >> 38);
    // y in units of 2^-79, u / 2 to nearest; z in units of 2^-87.
    const std::uint64_t y = high(square + leadingBit) - (productHigh(u2, qc) >> 17);
    const std::uint64_t z = productHigh(productHigh(b, u), rs);
    // S b, C b in units of 2^-135 and S y, C y in units of 2^-143: below 2^128, less than 2 units short.
    const Wide sb = Wide{anchor.sineHigh} * b + ((Wide{anchor.sineLow} * b) >> 64);
    const Wide cb = Wide{anchor.cosineHigh} * b + ((Wide{anchor.cosineLow} * b) >> 64);
    const Wide sy = Wide{anchor.sineHigh} * y + ((Wide{anchor.sineLow} * y) >> 64);
    const Wide cy = Wide{anchor.cosineHigh} * y + ((Wide{anchor.cosineLow} * y) >> 64);
    const Wide sine = anchor.sine() + (cb >> 7) - (sy >> 15) - ((Wide{anchor.cosineHigh} * z) >> 23);
    const Wide cosine = anchor.cosine() - (sb >> 7) - (cy >> 15) + ((Wide{anchor.sineHigh} * z) >> 23);
    const int zeros = __builtin_clzll(high(sine));
    return {sine << zeros, exponentBias - 1 - zeros, cosine};
}

inline Unrounded sumQuickly(const ReducedAngle& t) {
    return high(t.fixed) == 0 ? sumSeriesQuickly(t) : sumFromAnchor(t);
}

// A bound on the error of the quick sums, in units of Unrounded's last place: beyond it from a halfway
// point, the rounding of the quick sums is the rounding of the exact values.
//  - The series of t: the tail's error dominates, under 18 of its units times u^4 < 0.145, which is
//    below 2^51 for the cosine (2^-79 a unit) and below 2^49 for the sine (2^-82 a unit, doubled when
//    its leading bit moves up).
//  - The anchors: y is within 1.7 of its units (u / 2's rounding, u^2 Qc's truncation), z within
//    2^-87 (1.7 + 0.7 b / h + 1.6 (b / h)^3), C's top word within 2^-64 and the rest within 2^-100.
//    Over sin t, at least S and 0.9 (h + b), those make at most 2^-78.2, 2^-78.9 and 2^-81.4: the sine
//    is within 2^-77.4 of its value (relative), below 2^51 units; the cosine, above 0.7, within
//    2^-78.2, below 2^50.
constexpr std::uint64_t quickSumMargin = std::uint64_t{1} << 52;

inline bool nearHalfway(Wide w) { return low(w) - (leadingBit - quickSumMargin) <= 2 * quickSumMargin; }

// w x 2^(exponent - 16383 - 127) with 2^127 <= w < 2^128, or w = 0 for 2^128, rounded to a 64-bit
// significand. Ties go up: an approximation cannot tell a tie from its neighbours anyway, and sines and
// cosines of nonzero representable angles are never exactly halfway.
inline ExtendedBits roundToExtendedBits(Wide w, int exponent) {
    const std::uint64_t rounded = high(w) + (low(w) >> 63);
    const std::uint64_t carried = rounded == 0;
    return {rounded | carried << 63, static_cast<std::uint16_t>(exponent + static_cast<int>(carried))};
}

inline ReducedSineCosine roundSums(const Unrounded& sums) {
    return {roundToExtendedBits(sums.sine, sums.sineExponent), roundToExtendedBits(sums.cosine, exponentBias - 1)};
}

// sin t and cos t from the precise sums.
ReducedSineCosine preciseSineAndCosine(const ReducedAngle& t);
// The same from the magnitude, reduced again: the quick path need not keep t's other forms.
ReducedSineCosine preciseSineAndCosine(ExtendedBits magnitude);
// sin t and cos t of a nonzero t below h, from its own series: out of line, so that the anchors' sums
// stay in registers.
ReducedSineCosine smallAngleSineAndCosine(const ReducedAngle& t);
}  // namespace trigonometry

[[gnu::always_inline]] inline ReducedSineCosine sineAndCosineOfMagnitude(ExtendedBits magnitude) {
    using namespace trigonometry;
    const ReducedAngle t = reduceByQuarterPi(magnitude);
    ReducedSineCosine result;
    if (high(t.fixed) != 0) [[likely]] {
        const Unrounded sums = sumFromAnchor(t);
        if (nearHalfway(sums.sine) || nearHalfway(sums.cosine)) [[unlikely]]
            result = preciseSineAndCosine(magnitude);
        else  // the cosine, below 1 - 2^-16, rounds to no power of two
            result = {roundToExtendedBits(sums.sine, sums.sineExponent),
                      {high(sums.cosine) + (low(sums.cosine) >> 63), exponentBias - 1}};
    } else if (t.significand != 0) {
        result = smallAngleSineAndCosine(t);
    } else {
        result = {{0, 0}, {leadingBit, exponentBias}};
    }
    // Octants 1, 2, 5 and 6 exchange the two; sine is negative in 4..7, cosine in 2..5.
    const unsigned octant = t.octant;
    const std::uint64_t exchange = maskOf(((octant + 1) & 2u) != 0);
    const std::uint64_t significands = (result.sine.significand ^ result.cosine.significand) & exchange;
    const auto exponents =
        static_cast<std::uint16_t>((result.sine.signExponent ^ result.cosine.signExponent) & exchange);
    result.sine.significand ^= significands;
    result.cosine.significand ^= significands;
    result.sine.signExponent ^= static_cast<std::uint16_t>(exponents ^ ((octant & 4u) << 13));
    result.cosine.signExponent ^= static_cast<std::uint16_t>(exponents ^ (((octant + 2) & 4u) << 13));
    return result;
}

}  // namespace whirl
