#pragma once
// MPFR as the exact reference of the integer arithmetic: values of many bits, Extended bits in and
// out exactly, and the distance of a result from the exact value in units of its last place.
// WHIRL_REFERENCE_SCALE (a whole number, 1 by default) multiplies the number of random cases, for
// long runs by hand.
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/extended_bits.h"

namespace whirl::reference {

static_assert(sizeof(unsigned long) == 8, "the conversions below hand 64-bit words to MPFR");

constexpr int extendedBias = 16383;

class Real {
public:
    explicit Real(mpfr_prec_t precision = 320) { mpfr_init2(value, precision); }
    Real(const Real&) = delete;
    Real& operator=(const Real&) = delete;
    ~Real() { mpfr_clear(value); }
    operator mpfr_ptr() { return value; }
    operator mpfr_srcptr() const { return value; }

private:
    mpfr_t value;
};

inline int randomCaseScale() {
    const char* text = std::getenv("WHIRL_REFERENCE_SCALE");
    const int scale = text ? std::atoi(text) : 1;
    return scale > 0 ? scale : 1;
}

// Exact, as long as the precision is at least 64 bits.
inline void setFromBits(mpfr_ptr target, ExtendedBits bits) {
    const bool negative = (bits.signExponent & 0x8000) != 0;
    const int biased = bits.signExponent & 0x7FFF;
    if (biased == 0x7FFF) {
        mpfr_set_inf(target, negative ? -1 : 1);
        return;
    }
    mpfr_set_ui(target, bits.significand, MPFR_RNDN);
    mpfr_mul_2si(target, target, (biased == 0 ? 1 : biased) - extendedBias - 63, MPFR_RNDN);
    if (negative) mpfr_neg(target, target, MPFR_RNDN);
    if (bits.significand == 0) mpfr_set_zero(target, negative ? -1 : 1);
}

// A value that an Extended holds exactly (subnormals included), as its bits.
inline ExtendedBits bitsOf(mpfr_srcptr source) {
    const std::uint16_t sign = mpfr_signbit(source) ? std::uint16_t{0x8000} : std::uint16_t{0};
    if (mpfr_zero_p(source)) return {0, sign};
    if (mpfr_inf_p(source)) return {std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    const long leading = mpfr_get_exp(source) - 1;
    const long biased = leading + extendedBias;
    Real scaled(mpfr_get_prec(source) + 64);
    mpfr_abs(scaled, source, MPFR_RNDN);
    mpfr_mul_2si(scaled, scaled, biased > 0 ? 63 - leading : extendedBias - 1 + 63, MPFR_RNDN);
    return {mpfr_get_ui(scaled, MPFR_RNDN), static_cast<std::uint16_t>(sign | (biased > 0 ? biased : 0))};
}

// |result - exact| in units of the result's last place (2^-63 of its leading bit).
inline double errorInUlps(ExtendedBits result, mpfr_srcptr exact) {
    Real difference, value;
    setFromBits(value, result);
    mpfr_sub(difference, value, exact, MPFR_RNDN);
    const int biased = result.signExponent & 0x7FFF;
    mpfr_mul_2si(difference, difference, 63 + extendedBias - (biased == 0 ? 1 : biased), MPFR_RNDN);
    return std::fabs(mpfr_get_d(difference, MPFR_RNDN));
}

inline std::string describe(ExtendedBits bits) {
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned{bits.signExponent},
                  static_cast<unsigned long long>(bits.significand));
    return text;
}

inline bool sameBits(ExtendedBits a, ExtendedBits b) {
    return a.significand == b.significand && a.signExponent == b.signExponent;
}

}  // namespace whirl::reference
