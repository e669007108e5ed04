#pragma once
#include <cstdint>

#include "services/numeric.h"

namespace whirl {

// -1 stands for 15; otherwise the low 8 bits count, and 16..255 draw as 15.
inline std::uint8_t drawingColourIndex(Integer colour) {
    auto low = static_cast<std::uint8_t>(colour & 0xFF);
    return low > 15 ? 15 : low;
}

}  // namespace whirl
