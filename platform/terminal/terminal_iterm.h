#pragma once
// A band of the picture as an iTerm2 inline image: a PNG of 16 palette entries, the screen's
// colours, one index a pixel, stretched over whole cells at the cursor.
#include <cstdint>
#include <string>

namespace whirl {

// `indices` holds width x height colour indices 0..15.
void appendItermImage(std::string& out, const std::uint8_t* indices, int width, int height, int columns, int rows);

}  // namespace whirl
