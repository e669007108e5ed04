#pragma once
// The surface enlarged by a whole factor for the outputs, nearest-neighbour: each surface pixel
// becomes a factor x factor block of its colour index, so one-pixel lines stay sharp and the
// pictures stay in the 16 colours.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace whirl {

struct Screen;

constexpr int smallestScale = 1;
constexpr int largestScale = 8;

// Surface columns left .. left + width - 1 of surface row y, each index repeated `factor` times,
// into `into` (width * factor bytes).
void enlargeRow(const Screen& screen, int y, int left, int width, int factor, std::uint8_t* into);

// The whole surface enlarged: (640 * factor) x (480 * factor) indices, row by row.
std::vector<std::uint8_t> enlargedIndices(const Screen& screen, int factor);

}  // namespace whirl
