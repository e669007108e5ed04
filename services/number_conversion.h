#pragma once
// The conversion of an accepted input line to one Integer. A pure function of the line's bytes.
//  - Leading blanks are skipped; then "&" starts an `&` number (&H hexadecimal, &O or & octal),
//    anything else a decimal number.
//  - Decimal: optional sign, digits, optional point and digits, optional exponent (E or D in
//    either case, optional sign, digits). Blanks inside are ignored; missing parts read as 0.
//    Only the first 18 significant digits count, further ones only move the point; the value is
//    the double nearest to that decimal value.
//  - `&` numbers: no blanks inside; more than 32 bits is "Overflow"; up to 65535 without a minus
//    sign they are 16-bit patterns, otherwise 32-bit patterns.
//  - Checks in this order: an optional type mark (% & ! #) and its condition ("Type mismatch"),
//    the rounding to nearest with ties to even and the range -32768..32767 ("Overflow"), then
//    nothing but blanks may follow (a syntax fault).
#include <string_view>

#include "services/numeric.h"

namespace whirl {

enum class ConversionFault { none, syntax, overflow, typeMismatch };

struct Conversion {
    ConversionFault fault = ConversionFault::none;
    Integer value = 0;  // meaningful only without a fault
    friend constexpr bool operator==(const Conversion&, const Conversion&) = default;
};

Conversion convertNumber(std::string_view line);

// The message that a value fault shows ("Overflow", "Type mismatch"); empty for the others.
std::string_view faultMessage(ConversionFault fault);

}  // namespace whirl
