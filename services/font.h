#pragma once
// The 8 x 16 glyphs of the 256 character codes (code page 437 shapes), taken from the console
// font embedded at build time, and its Unicode table for turning typed characters into codes.
#include <array>
#include <cstdint>

namespace whirl {

using Glyph = std::array<std::uint8_t, 16>;  // one byte per pixel row, leftmost pixel in bit 7

const Glyph& glyphOf(std::uint8_t code);

// The character code whose glyph the font gives for this Unicode character, or -1 when none.
int characterCodeOf(char32_t character);

}  // namespace whirl
