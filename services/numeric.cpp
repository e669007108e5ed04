/*
 * Builds the throwing and single-result forms on top of nearestInteger and sineAndCosine, passing
 * the caller's source location through to each RunTimeError.
 */
#include "services/numeric.h"

namespace whirl {

Integer roundToInteger(Extended value, std::source_location where) {
    const std::optional<Integer> whole = nearestInteger(value);
    if (!whole) throw RunTimeError(overflowError, where);
    return *whole;
}

// The exponent field is one below the bias, so the significand's 1.5708 is halved to 0.7854.
Extended reductionConstant() { return extendedOfBits({0xC90FDAA22168C235ull, 16383 - 1}); }

SineCosine detail::sineAndCosineOutsideRange(Extended x, std::source_location where) {
    // Zeros and subnormals: the sine is the argument itself.
    if ((bitsOfExtended(x).signExponent & 0x7FFF) == 0) return {x, widenWhole(1)};
    throw RunTimeError(illegalFunctionCall, where);
}

Extended sine(Extended x, std::source_location where) { return sineAndCosine(x, where).sine; }
Extended cosine(Extended x, std::source_location where) { return sineAndCosine(x, where).cosine; }

}  // namespace whirl
