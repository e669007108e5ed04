/*
 * Packs colour indices into a PNG in memory, then appends it in Base64 inside the escape sequence
 * for an iTerm2 inline image. encodePng drives libpng, which hands its output piece by piece to
 * appendPngBytes.
 */
#include "platform/terminal/terminal_iterm.h"

#include <png.h>

#include <vector>

#include "platform/terminal/terminal_base64.h"
#include "services/screen.h"

namespace whirl {

namespace {

// The io pointer is the vector that encodePng registered with png_set_write_fn.
extern "C" void appendPngBytes(png_structp writer, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(writer));
    out->insert(out->end(), bytes, bytes + length);
}

extern "C" void flushNothing(png_structp) {}

// Everything that lives across libpng's setjmp belongs to the caller.
bool encodePng(const std::uint8_t* indices, int width, int height, std::vector<unsigned char>& png,
               std::vector<png_bytep>& rows) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    // Covers both failures: libpng accepts a null writer here.
    if (!info) {
        png_destroy_write_struct(&writer, nullptr);
        return false;
    }
    // A libpng error in any later call jumps back here, so this one branch frees the structures
    // for all of them.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &png, appendPngBytes, flushNothing);
    // Level 1 is zlib's fastest: quick encoding is bought with a few more bytes.
    png_set_compression_level(writer, 1);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (std::size_t c = 0; c < 16; ++c)
        palette[c] = {screenPalette[c].red, screenPalette[c].green, screenPalette[c].blue};
    png_set_PLTE(writer, info, palette, 16);
    png_write_info(writer, info);
    png_set_packing(writer);
    rows.resize(static_cast<std::size_t>(height));
    // The row pointers lead straight into indices, row y at y * width, so nothing is copied.
    // libpng takes non-const rows but only reads them when writing.
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace

// The PNG is finished before out is touched, so a failed encoding appends nothing.
void appendItermImage(std::string& out, const std::uint8_t* indices, int width, int height, int columns, int rows) {
    std::vector<unsigned char> png;
    std::vector<png_bytep> rowPointers;
    if (!encodePng(indices, width, height, png, rowPointers)) return;
    // The size is that of the PNG before Base64: 300 bytes are announced as 300 though 400
    // characters follow. Width and height are in cells, and the ratio setting lets the image
    // stretch to fill them.
    out += "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) + ";width=" + std::to_string(columns) +
           ";height=" + std::to_string(rows) + ";preserveAspectRatio=0:";
    appendBase64(out, png.data(), png.size());
    // BEL ends the sequence.
    out += '\a';
}

}  // namespace whirl
