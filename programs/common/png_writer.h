#pragma once
// The surface as a PNG with a 16-entry palette equal to screenPalette and 4 bits per pixel, each
// pixel's value its colour index: 640 x 480, or each surface pixel a factor x factor block.
#include <cstdio>
#include <string>

namespace whirl {

struct Screen;

// Writes the whole image to the open file; false with the reason when libpng fails.
bool writePng(std::FILE* file, const Screen& screen, int factor, std::string& error);
inline bool writePng(std::FILE* file, const Screen& screen, std::string& error) {
    return writePng(file, screen, 1, error);
}

}  // namespace whirl
