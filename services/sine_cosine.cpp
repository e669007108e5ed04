/*
 * Sums and rounds again where the quick sums fall near halfway.
 */
#include "services/sine_cosine.h"

namespace whirl::trigonometry {

ReducedSineCosine preciseSineAndCosine(const ReducedAngle& t) { return roundSums(sumPrecisely(t)); }

}  // namespace whirl::trigonometry
