/*
 * Slow paths kept out of line: small angles try the quick series first and reach the precise one
 * only when rounding is undecided.
 */
#include "services/sine_cosine.h"

namespace whirl::trigonometry {

ReducedSineCosine preciseSineAndCosine(const ReducedAngle& t) { return roundSums(sumPrecisely(t)); }

ReducedSineCosine preciseSineAndCosine(ExtendedBits magnitude) {
    return preciseSineAndCosine(reduceByQuarterPi(magnitude));
}

ReducedSineCosine smallAngleSineAndCosine(const ReducedAngle& t) {
    const Unrounded sums = sumSeriesQuickly(t);
    // One undecided result is enough to redo both, since the precise sums yield the pair together.
    return nearHalfway(sums.sine) || nearHalfway(sums.cosine) ? preciseSineAndCosine(t) : roundSums(sums);
}

}  // namespace whirl::trigonometry
