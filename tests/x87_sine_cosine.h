#pragma once
// The x87 unit's own sine and cosine, kept as a yardstick for the integer ones: fsincos of an angle
// already reduced, and the whole computation with fprem's exact reduction by pi/4 rounded to 64 bits.
// x86-64 only.
#if defined(__x86_64__)

namespace whirl::x87 {

struct SineCosine {
    long double sine;
    long double cosine;
};

// fsincos of t in [0, pi/4]: the unit's own rounding, which is within an ulp.
inline SineCosine sineAndCosineOfReduced(long double t) {
    long double s, k;
    asm("fsincos" : "=t"(k), "=u"(s) : "0"(t));
    return {s, k};
}

// For a finite, normal x of magnitude at most 2^31. fprem leaves the exact remainder and the low
// three bits of the quotient in C0, C3 and C1.
inline SineCosine sineAndCosine(long double x) {
    constexpr long double quarterPi = 0xC90FDAA22168C235p-64L;
    const long double magnitude = __builtin_fabsl(x);
    long double remainder;
    unsigned short status;
    asm("1:\n\t"
        "fprem\n\t"
        "fnstsw %%ax\n\t"
        "testw $0x400, %%ax\n\t"
        "jnz 1b"
        : "=t"(remainder), "=a"(status)
        : "0"(magnitude), "u"(quarterPi)
        : "cc");
    const unsigned octant = ((status >> 8) & 1u) << 2 | ((status >> 14) & 1u) << 1 | ((status >> 9) & 1u);
    const SineCosine reduced = sineAndCosineOfReduced((octant & 1u) ? quarterPi - remainder : remainder);
    const bool exchange = ((octant + 1) & 2u) != 0;
    const long double sinA = exchange ? reduced.cosine : reduced.sine;
    const long double cosA = exchange ? reduced.sine : reduced.cosine;
    const bool negativeSine = ((octant & 4u) != 0) != (x < 0);
    return {negativeSine ? -sinA : sinA, ((octant + 2) & 4u) ? -cosA : cosA};
}

}  // namespace whirl::x87

#endif
