#include "services/numeric.h"

#include <cmath>

namespace whirl {

namespace {
// Precision control 64 bits, round to nearest, all six exceptions masked.
constexpr unsigned short controlWord = 0x037F;

// Written by its bits so that no decimal conversion can round it differently.
constexpr Extended piOverFour = 0xC90FDAA22168C235p-64L;
constexpr Extended limit = 2147483648.0L;

struct Reduction {
    Extended angle;     // in [0, pi/4]
    unsigned octant;    // quotient mod 8
};

// Exact remainder and the low three quotient bits, as fprem leaves them in C0, C3 and C1.
Reduction reduce(Extended magnitude) {
    Extended remainder;
    unsigned short status;
    asm("1:\n\t"
        "fprem\n\t"
        "fnstsw %%ax\n\t"
        "testw $0x400, %%ax\n\t"
        "jnz 1b"
        : "=t"(remainder), "=a"(status)
        : "0"(magnitude), "u"(piOverFour)
        : "cc");
    unsigned octant = ((status >> 8) & 1u) << 2 | ((status >> 14) & 1u) << 1 | ((status >> 9) & 1u);
    Extended angle = (octant & 1u) ? piOverFour - remainder : remainder;
    return {angle, octant};
}
}  // namespace

void establishNumericEnvironment() {
    unsigned short word = controlWord;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(word));
}

Extended reductionConstant() { return piOverFour; }

void detail::raiseArithmeticFault(unsigned short status, std::source_location where) {
    asm volatile("fnclex");
    bool zeroDivide = (status & divideByZeroFlag) && !(status & invalidFlag);
    throw RunTimeError(zeroDivide ? divisionByZero : overflowError, where);
}

Integer roundToInteger(Extended value, std::source_location where) {
    if (!std::isfinite(value)) throw RunTimeError(overflowError, where);
    Extended whole = __builtin_rintl(value);
    if (whole < -32768.0L || whole > 32767.0L) throw RunTimeError(overflowError, where);
    return static_cast<Integer>(static_cast<int>(whole));
}

Extended floorToWhole(Extended value) { return std::floor(value); }

Order compareReals(Extended a, Extended b, std::source_location where) {
    if (std::isnan(a) || std::isnan(b)) throw RunTimeError(overflowError, where);
    if (a < b) return Order::less;
    if (a > b) return Order::greater;
    return Order::equal;
}

SineCosine sineAndCosine(Extended x, std::source_location where) {
    if (x == 0 || std::fpclassify(x) == FP_SUBNORMAL) return {x, 1.0L};
    if (!std::isfinite(x)) throw RunTimeError(illegalFunctionCall, where);
    Extended magnitude = std::fabs(x);
    if (magnitude > limit) throw RunTimeError(illegalFunctionCall, where);

    Reduction reduced = reduce(magnitude);
    Extended s, k;
    asm("fsincos" : "=t"(k), "=u"(s) : "0"(reduced.angle));
    Extended sinA, cosA;
    switch (reduced.octant) {
        case 0: sinA = s; cosA = k; break;
        case 1: sinA = k; cosA = s; break;
        case 2: sinA = k; cosA = -s; break;
        case 3: sinA = s; cosA = -k; break;
        case 4: sinA = -s; cosA = -k; break;
        case 5: sinA = -k; cosA = -s; break;
        case 6: sinA = -k; cosA = s; break;
        default: sinA = -s; cosA = k; break;
    }
    return {std::signbit(x) ? -sinA : sinA, cosA};
}

Extended sine(Extended x, std::source_location where) { return sineAndCosine(x, where).sine; }
Extended cosine(Extended x, std::source_location where) { return sineAndCosine(x, where).cosine; }

}  // namespace whirl
