#pragma once
// The 640 x 480 surface of colour indices, as the window shows it and as the headless runner
// writes it for the same keys.
#include <cstdint>
#include <string>
#include <vector>

#include "services/screen.h"
#include "x_desktop.h"

namespace whirl::e2e {

// The picture shown enlarged in the area, read back into colour indices: screen pixel (x, y) of
// the area shows surface pixel (x * 640 / width, y * 480 / height), so that at a whole factor
// each surface pixel is a square block. False, with the first place that does not fit, when
// the pixels that show a surface pixel are not all one colour or a colour is not one of the
// palette's.
bool surfaceOf(const Picture& picture, Area area, Screen& surface, std::string& problem);
// The same at a whole factor, the area's size 640 x 480 times the factor.
bool surfaceOf(const Picture& picture, Area area, int factor, Screen& surface, std::string& problem);

// The part of the screen that an area covers; nothing when it does not lie on the screen.
Picture cut(const Picture& screen, Area area);

// Whether every pixel of the picture is one of the palette's colours.
bool paletteOnly(const Picture& picture, std::string& problem);

// Whether every pixel of the picture outside the area is black.
bool blackOutside(const Picture& picture, Area area, std::string& problem);

// Whether the window, lying in the area given, shows the surface whole at any size, as the
// PictureScaler draws it: placed as placePicture says, black around it. Only the picture rows
// that show surface rows above `rows` are compared; the rest may be changing.
bool showsWhole(const Picture& picture, Area window, const Screen& expected, int rows, std::string& problem);

// Whether every window pixel that shows a pixel of one of the surface's lines is not black.
bool keepsLinesConnected(const Picture& picture, Area window, const Screen& expected, std::string& problem);

// Whether most of the 24 pixels of the hub circle around the centre stand in colour 1 (the
// chain's lines cross it here and there).
bool showsHub(const Screen& surface);

// The pixels of one text cell (row and column from 1), row by row.
std::vector<std::uint8_t> cellPixels(const Screen& surface, int row, int column);

// The cells of a row, columns 1..lastColumn, that differ between the two surfaces, as their column
// numbers with commas; empty when none does.
std::string differingCells(const Screen& shown, const Screen& expected, int row, int lastColumn);

// The surface whirl-capture writes as its PNG for the key script (the clock fixed).
bool captureSurface(const std::string& script, Screen& surface, std::string& problem);

}  // namespace whirl::e2e
