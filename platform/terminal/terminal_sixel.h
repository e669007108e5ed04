#pragma once
// A picture of the 16 screen colours as one sixel image, written directly: the colours are
// already indices, so nothing is searched, dithered or converted.
//  - The image is drawn at the cursor, one pixel a terminal pixel (raster attributes 1:1),
//    exactly width x height; where a band of six rows reaches below the height, the rows past
//    it are left as they were (P2 = 1: unset pixels are transparent), so that a band of cell
//    rows of any height can be drawn over the ones before.
//  - Colour registers 0..15 are the screen palette's colours, as sixel percentages, defined
//    in each image for the colours it uses (terminals may keep registers per image).
//  - Each band of six rows sends each colour it uses from the band's left edge to the last
//    column the colour has, repeats run-length coded.
#include <cstdint>
#include <string>

namespace whirl {

// Appends the image of `width` x `height` colour indices (0..15, `pitch` indices a row).
void appendSixel(std::string& out, const std::uint8_t* indices, int width, int height, int pitch);

}  // namespace whirl
