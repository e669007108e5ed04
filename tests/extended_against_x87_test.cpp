// The software Extended against the x87 unit, bit for bit and flag for flag: every pair of a table
// of edge values, the ties of every rounding written out, and ten million operands per operation
// drawn where the faults hide (widened singles, results of earlier operations, short significands
// that make ties, exponents at both ends, near cancellations).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/x87_reference.h"

namespace whirl {
namespace {

using software::Extended;
using x87reference::Operation;
using x87reference::Outcome;

constexpr std::uint64_t lead = std::uint64_t{1} << 63;
constexpr std::uint16_t bias = 16383;

constexpr ExtendedBits bits(std::uint16_t signExponent, std::uint64_t significand) {
    return {significand, signExponent};
}
constexpr ExtendedBits negative(ExtendedBits x) {
    return {x.significand, static_cast<std::uint16_t>(x.signExponent ^ 0x8000)};
}

std::string describe(ExtendedBits x) {
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016llx", x.signExponent, static_cast<unsigned long long>(x.significand));
    return text;
}
std::string describe(const Outcome& o) {
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%016llx flags %x", o.high, static_cast<unsigned long long>(o.low), o.flags);
    return text;
}

// Counts the disagreements and reports the first few.
class Comparison {
public:
    explicit Comparison(Operation compared) : operation(compared) {}
    Outcome check(ExtendedBits a, ExtendedBits b) {
        const Outcome hardware = x87reference::onX87(operation, a, b);
        const Outcome software = x87reference::inSoftware(operation, a, b);
        ++count;
        if (hardware != software && ++differences <= 8)
            ADD_FAILURE() << x87reference::nameOf(operation) << "(" << describe(a) << ", " << describe(b) << "): x87 "
                          << describe(hardware) << ", software " << describe(software);
        return software;
    }
    long count = 0;
    long differences = 0;

private:
    Operation operation;
};

constexpr std::array allOperations{Operation::add,          Operation::subtract,       Operation::multiply,
                                   Operation::divide,       Operation::negate,         Operation::toSingle,
                                   Operation::floorToWhole, Operation::nearestInteger, Operation::compare,
                                   Operation::fromSingle,   Operation::fromDouble,     Operation::fromWhole};

// Values at the edges of every rule, each with both signs.
std::vector<ExtendedBits> edgeValues() {
    std::vector<ExtendedBits> values{
        bits(0, 0),                                                   // zero
        bits(bias, lead),                                             // 1
        bits(bias, lead | 1),                                         // 1 + one unit
        bits(bias - 1, ~0ull),                                        // just below 1
        bits(bias - 1, lead),                                         // 0.5
        bits(bias - 1, lead | 1),                                     // just above 0.5
        bits(bias - 2, ~0ull),                                        // just below 0.5
        bits(bias, 0xC000000000000000ull),                            // 1.5
        bits(bias + 1, 0xA000000000000000ull),                        // 2.5
        bits(bias + 14, 0xFFFF000000000000ull),                       // 32767.5 (rounds to 32768)
        bits(bias + 14, 0xFFFEFFFFFFFFFFFFull),                       // just below 32767.5
        bits(bias + 15, 0x8000800000000000ull),                       // 32768.5 (-32768.5 rounds to -32768)
        bits(bias + 15, 0x8000800000000001ull),                       // just above it
        bits(bias + 15, lead),                                        // 32768
        bits(bias + 16, lead),                                        // 65536
        bits(bias + 62, ~0ull),                                       // the largest with a fraction bit
        bits(bias + 63, lead),                                        // 2^63, whole
        bits(bias - 64, lead),                                        // 2^-64: half a unit of 1
        bits(bias - 63, lead),                                        // 2^-63: a unit of 1
        bits(bias + 31, lead),                                        // 2^31
        bits(0x7FFE, ~0ull),                                          // the largest Extended
        bits(0x7FFE, lead),                                           // 2^16383
        bits(0x4000, 0xC90FDAA22168C235ull),                          // a full-width significand
        bits(1, lead),                                                // the smallest normal
        bits(1, lead | 1),                                            //
        bits(0, 1),                                                   // the smallest subnormal
        bits(0, lead - 1),                                            // the largest subnormal
        bits(0, 0x4000000000000000ull),                               //
        bits(0, lead),                                                // a pseudo-denormal
        bits(bias + 127, 0xFFFFFF0000000000ull),                      // the largest single
        bits(bias + 127, 0xFFFFFF8000000000ull),                      // half a unit above it: overflows
        bits(bias + 127, 0xFFFFFF7FFFFFFFFFull),                      // just below that: rounds down
        bits(bias + 128, lead),                                       // 2^128
        bits(bias - 126, lead),                                       // the smallest normal single
        bits(bias - 127, ~0ull),                                      // just below it: rounds up to it
        bits(bias - 149, lead),                                       // the smallest subnormal single
        bits(bias - 150, lead),                                       // half of it: a tie, to zero
        bits(bias - 150, lead | 1),                                   // just above: up
        bits(bias - 149, 0xC000000000000000ull),                      // 1.5 units: a tie, up to 2
        bits(bias - 148, 0xA000000000000000ull),                      // 2.5 units: a tie, down to 2
        bits(bias - 151, ~0ull),                                      // below half a unit: zero
        bits(bias - 130, 0x8000018000000000ull),                      // a subnormal single tie
        bits(bias, 0x8000008000000000ull),                            // 1 + half a single unit: a tie, to 1
        bits(bias, 0x8000018000000000ull),                            // 1 + 1.5 units: a tie, up
        bits(bias, 0x8000008000000001ull),                            // just above a tie
        bits(0x7FFF, lead),                                           // infinity
        bits(0x7FFF, 0xC000000000000000ull),                          // quiet NaN (the default NaN's significand)
        bits(0x7FFF, 0xC000000000000001ull),                          // quiet NaN with a payload
        bits(0x7FFF, 0xE000000000000000ull),                          //
        bits(0x7FFF, 0x8000000000000001ull),                          // signalling NaN
        bits(0x7FFF, 0xA000000000000000ull),                          //
        bits(0x7FFF, 0xC000000000000001ull ^ 0x4000000000000000ull),  // the same payload, signalling
        bits(0x7FFF, 0),                                              // pseudo-infinity: invalid
        bits(0x7FFF, 1),                                              // pseudo-NaN: invalid
        bits(bias, 0x4000000000000000ull),                            // unnormal: invalid
    };
    const std::size_t unsignedCount = values.size();
    for (std::size_t i = 0; i < unsignedCount; ++i) values.push_back(negative(values[i]));
    return values;
}

TEST(SoftwareExtended, EveryPairOfEdgeValuesMatchesTheX87) {
    const std::vector<ExtendedBits> values = edgeValues();
    for (Operation operation : allOperations) {
        Comparison comparison(operation);
        for (ExtendedBits a : values)
            for (ExtendedBits b : values) comparison.check(a, b);
        EXPECT_EQ(comparison.differences, 0) << x87reference::nameOf(operation);
    }
}

// Conversions take their operand's low bits: singles and doubles at every class boundary, and
// integers at the limits.
TEST(SoftwareExtended, ConversionEdgesMatchTheX87) {
    const std::uint32_t singles[] = {0x00000000, 0x80000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x3F800000,
                                     0x7F7FFFFF, 0x7F800000, 0xFF800000, 0x7F800001, 0x7FBFFFFF, 0x7FC00000,
                                     0xFFC12345, 0xFF812345, 0x3E99999A, 0x80000001};
    const std::uint64_t doubles[] = {0,
                                     1,
                                     0x000FFFFFFFFFFFFFull,
                                     0x0010000000000000ull,
                                     0x3FF0000000000001ull,
                                     0x7FEFFFFFFFFFFFFFull,
                                     0x7FF0000000000000ull,
                                     0x7FF0000000000001ull,
                                     0x7FF8000000000000ull,
                                     0xFFF4000000000001ull,
                                     0x8000000000000001ull};
    const std::uint64_t wholes[] = {0,
                                    1,
                                    ~0ull,
                                    0x8000000000000000ull,
                                    0x7FFFFFFFFFFFFFFFull,
                                    16777216,
                                    0xFFFFFF,
                                    static_cast<std::uint64_t>(-32768),
                                    0xFFFFFFFFFFFF8000ull};
    Comparison fromSingle(Operation::fromSingle), fromDouble(Operation::fromDouble), fromWhole(Operation::fromWhole);
    for (std::uint32_t single : singles) fromSingle.check(bits(0, single), {});
    for (std::uint64_t wide : doubles) fromDouble.check(bits(0, wide), {});
    for (std::uint64_t whole : wholes) fromWhole.check(bits(0, whole), {});
    // Every single of a few exponents, and every Integer.
    for (std::uint32_t single = 0; single < (1u << 24); single += 7) {
        fromSingle.check(bits(0, single), {});
        fromSingle.check(bits(0, single | 0xFF000000u), {});
    }
    for (int whole = -32768; whole <= 32767; ++whole) fromWhole.check(bits(0, static_cast<std::uint64_t>(whole)), {});
    EXPECT_EQ(fromSingle.differences + fromDouble.differences + fromWhole.differences, 0);
}

// The ties of every rounding, with the results they must give (the x87 agrees, which the
// comparison shows too).
TEST(SoftwareExtended, TiesRoundToEven) {
    struct Case {
        Operation operation;
        ExtendedBits a, b;
        Outcome expected;
    };
    const ExtendedBits one = bits(bias, lead), halfUnit = bits(bias - 64, lead), oneAndUnit = bits(bias, lead | 1);
    const Case cases[] = {
        // 1 + 2^-64 lies halfway between 1 and its neighbour: to 1; from 1 + 2^-63 up to 1 + 2^-62.
        {Operation::add, one, halfUnit, {lead, bias, 0}},
        {Operation::add, oneAndUnit, halfUnit, {lead | 2, bias, 0}},
        // (2^32 + 1)^2 = 2^64 + 2^33 + 1 needs 65 bits; (1 + 2^-32)^2 rounds its last bit away.
        {Operation::multiply,
         bits(bias, lead | 0x80000000ull),
         bits(bias, lead | 0x80000000ull),
         {lead | 0x100000000ull, bias, 0}},
        // (1 + 2^-32)(1 + 3 x 2^-32) = 1 + 2^-30 + 2^-63 + 2^-64: a tie with an odd last bit, up.
        {Operation::multiply,
         bits(bias, lead | 0x80000000ull),
         bits(bias, lead | 0x180000000ull),
         {lead | 0x200000000ull | 2, bias, 0}},
        // Single ties: 1 + 2^-24 to 1, 1 + 3 x 2^-24 up to 1 + 2^-22.
        {Operation::toSingle, bits(bias, 0x8000008000000000ull), {}, {0x3F800000u, 0, 0}},
        {Operation::toSingle, bits(bias, 0x8000018000000000ull), {}, {0x3F800002u, 0, 0}},
        // Subnormal single ties: half the smallest to 0, 1.5 of it to 2, 2.5 to 2.
        {Operation::toSingle, bits(bias - 150, lead), {}, {0, 0, 0}},
        {Operation::toSingle, bits(bias - 149, 0xC000000000000000ull), {}, {2, 0, 0}},
        {Operation::toSingle, bits(bias - 148, 0xA000000000000000ull), {}, {2, 0, 0}},
        // Half a unit above the largest single overflows, with the flag.
        {Operation::toSingle, bits(bias + 127, 0xFFFFFF8000000000ull), {}, {0x7F800000u, 0, software::overflowFlag}},
        {Operation::toSingle, bits(bias + 127, 0xFFFFFF7FFFFFFFFFull), {}, {0x7F7FFFFFu, 0, 0}},
        // Integer ties: 2.5 to 2, -32768.5 to -32768, 32767.5 beyond the range.
        {Operation::nearestInteger, bits(bias + 1, 0xA000000000000000ull), {}, {2, 1, 0}},
        {Operation::nearestInteger, negative(bits(bias + 15, 0x8000800000000000ull)), {}, {0x8000, 1, 0}},
        {Operation::nearestInteger, bits(bias + 14, 0xFFFF000000000000ull), {}, {0, 0, 0}},
        // The largest Extended plus half its unit overflows.
        {Operation::add, bits(0x7FFE, ~0ull), bits(0x7FFE - 64, lead), {lead, 0x7FFF, software::overflowFlag}},
        {Operation::add, bits(0x7FFE, ~0ull), bits(0x7FFE - 65, ~0ull), {~0ull, 0x7FFE, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x87reference::inSoftware(c.operation, c.a, c.b), c.expected)
            << x87reference::nameOf(c.operation) << "(" << describe(c.a) << ", " << describe(c.b) << ")";
        EXPECT_EQ(x87reference::onX87(c.operation, c.a, c.b), c.expected)
            << "x87: " << x87reference::nameOf(c.operation) << "(" << describe(c.a) << ", " << describe(c.b) << ")";
    }
}

// Operands where the faults hide. Results of earlier operations come back as operands, so that
// chains of roundings are covered as the program makes them.
class OperandSource {
public:
    explicit OperandSource(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

    ExtendedBits draw() {
        const std::uint16_t sign = (next() & 1) ? 0x8000 : 0;
        switch (below(16)) {
            case 0:
            case 1:
            case 2: return widenedSingle();
            case 3: return withSign(sign, nearOne(next() | lead));
            case 4: return withSign(sign, nearOne(shortSignificand()));
            case 5: return withSign(sign, extremeExponent());
            case 6: return withSign(sign, nearTie());
            case 7: return withSign(sign, singleRange());
            case 8: return withSign(sign, nearWhole());
            case 9: return edges[below(static_cast<unsigned>(edges.size()))];
            case 10: return bits(static_cast<std::uint16_t>(next()), next());  // anything at all
            default: return recent[below(recentCount)];
        }
    }

    // The second operand: often related to the first, for cancellations, equal exponents and
    // alignments around the 64 bits.
    ExtendedBits partnerOf(ExtendedBits a) {
        switch (below(8)) {
            case 0: return a;
            case 1: return negative(a);
            case 2: {
                ExtendedBits b = a;
                b.significand ^= next() >> (below(63) + 1);  // the low bits only
                if ((b.signExponent & 0x7FFF) != 0) b.significand |= lead;
                return (next() & 1) ? negative(b) : b;
            }
            case 3: {
                ExtendedBits b = draw();
                const int shift = static_cast<int>(below(140)) - 70;
                const int exponent = (a.signExponent & 0x7FFF) + shift;
                if (exponent > 0 && exponent < 0x7FFF && (b.significand & lead))
                    b.signExponent = static_cast<std::uint16_t>((b.signExponent & 0x8000) | exponent);
                return b;
            }
            default: return draw();
        }
    }

    void remember(const Outcome& o) {
        if (o.high == 0 && o.low < (1ull << 32)) return;  // singles, integers and zeros
        recent[recentNext] = bits(o.high, o.low);
        recentNext = (recentNext + 1) % recentCount;
    }

private:
    static ExtendedBits withSign(std::uint16_t sign, ExtendedBits x) {
        return {x.significand, static_cast<std::uint16_t>(x.signExponent | sign)};
    }
    std::uint64_t shortSignificand() {
        const unsigned width = below(64) + 1;
        return (next() | lead) & ~0ull << (64 - width);
    }
    ExtendedBits nearOne(std::uint64_t significand) {
        return bits(static_cast<std::uint16_t>(bias - 40 + below(80)), significand | lead);
    }
    ExtendedBits widenedSingle() {
        std::uint32_t single = static_cast<std::uint32_t>(next());
        if (below(4) == 0) single &= 0x807FFFFFu;                          // a subnormal
        if (below(8) == 0) single = (single & 0x807FFFFFu) | 0x7F000000u;  // near the top
        return Extended::fromSingle(std::bit_cast<float>(single)).bits();
    }
    ExtendedBits extremeExponent() {
        const unsigned offset = below(80);
        if (next() & 1) return bits(static_cast<std::uint16_t>(0x7FFE - offset), next() | lead);
        if (offset == 0) return bits(0, next() >> below(64));
        return bits(static_cast<std::uint16_t>(offset), next() | lead);
    }
    // A 1 followed by zeros below a random place (for the single rounding, often at bit 40), and
    // the neighbours one unit on either side.
    ExtendedBits nearTie() {
        const unsigned place = below(4) == 0 ? 39 : below(63);
        std::uint64_t significand = ((next() | lead) & ~((std::uint64_t{2} << place) - 1)) | std::uint64_t{1} << place;
        significand += below(3) - 1;
        return bits(static_cast<std::uint16_t>(bias - 70 + below(100)), significand | lead);
    }
    // Where singles are normal, subnormal or overflow.
    ExtendedBits singleRange() {
        const int low = bias - 152, high = bias + 130;
        const auto exponent = static_cast<std::uint16_t>((next() & 1) ? low + below(30) : high - below(6));
        return bits(exponent, (below(2) ? shortSignificand() : next()) | lead);
    }
    // Whole numbers and halves up to a little beyond the Integer range, and their neighbours.
    ExtendedBits nearWhole() {
        const auto whole = static_cast<std::int64_t>(below(140000)) - 70000;
        Extended x = Extended::fromWhole(whole);
        if (next() & 1) x = x + Extended::fromBits(bits(bias - 1, lead));
        ExtendedBits b = x.bits();
        if (b.signExponent != 0 && below(2) == 0) b.significand += below(3) - 1;
        if (b.significand == 0) b.significand = lead;
        return b;
    }

    std::uint64_t state;
    std::vector<ExtendedBits> edges = edgeValues();
    static constexpr unsigned recentCount = 64;
    std::array<ExtendedBits, recentCount> recent{};
    unsigned recentNext = 0;
};

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
// The sanitizers are there for memory faults, a debug build for debugging: not for coverage.
constexpr long randomOperands = 1'000'000;
#else
constexpr long randomOperands = 10'000'000;
#endif

// FIXME: a fixed pattern sweep beside these random operands: significands of runs of ones and
// zeros at every exponent edge, each against each, reach the carries and borrows that random bits
// reach only by luck.
class SoftwareExtendedRandom : public ::testing::TestWithParam<Operation> {};

TEST_P(SoftwareExtendedRandom, MatchesTheX87) {
    const Operation operation = GetParam();
    OperandSource source(0x5EED0000u + static_cast<unsigned>(operation));
    Comparison comparison(operation);
    for (long i = 0; i < randomOperands && comparison.differences < 8; ++i) {
        ExtendedBits a = source.draw();
        ExtendedBits b = source.partnerOf(a);
        if (operation == Operation::fromSingle || operation == Operation::fromDouble ||
            operation == Operation::fromWhole)
            a.significand = source.next() >> source.below(64);
        source.remember(comparison.check(a, b));
    }
    EXPECT_EQ(comparison.differences, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, SoftwareExtendedRandom, ::testing::ValuesIn(allOperations),
                         [](const auto& test) { return std::string(x87reference::nameOf(test.param)); });

}  // namespace
}  // namespace whirl
