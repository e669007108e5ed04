/*
 * Hands the surface's colour indices to libpng's simplified write interface together with a colour
 * map built from screenPalette, so pixels go out as palette indices without conversion to colours.
 */
#include "programs/common/png_writer.h"

#include <png.h>

#include <array>
#include <cstring>
#include <vector>

#include "programs/common/enlarged_picture.h"
#include "services/screen.h"

namespace whirl {

bool writePng(std::FILE* file, const Screen& screen, int factor, std::string& error) {
    std::array<png_byte, 3 * screenPalette.size()> colourMap{};
    for (std::size_t index = 0; index < screenPalette.size(); ++index) {
        colourMap[3 * index] = screenPalette[index].red;
        colourMap[3 * index + 1] = screenPalette[index].green;
        colourMap[3 * index + 2] = screenPalette[index].blue;
    }
    png_image image;
    // libpng's simplified interface expects a cleared structure, its opaque pointer null, before
    // the version is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(screenWidth * factor);
    image.height = static_cast<png_uint_32>(screenHeight * factor);
    // With at most 16 entries the library writes a palette image of 4 bits per pixel.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = screenPalette.size();
    // Declared outside the condition because indices may point into it until the write is done; at
    // factor 1 the surface's own pixels are used without a copy.
    std::vector<std::uint8_t> enlarged;
    if (factor > 1) enlarged = enlargedIndices(screen, factor);
    const std::uint8_t* indices = factor > 1 ? enlarged.data() : screen.pixels.data();
    if (!png_image_write_to_stdio(&image, file, 0, indices, screenWidth * factor, colourMap.data())) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace whirl
