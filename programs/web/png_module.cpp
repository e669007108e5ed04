// The page's second module, loaded at its first picture: whirl-capture's own PNG writer, so that
// the page's picture is the very file that whirl-capture --png --scale N writes for the same surface.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "programs/common/png_writer.h"
#include "services/screen.h"

namespace {

whirl::Screen picture;
char* written = nullptr;
std::size_t writtenSize = 0;

}  // namespace

extern "C" {

// Where the page puts the surface's colour indices.
EMSCRIPTEN_KEEPALIVE std::uint8_t* whirl_png_surface() { return picture.pixels.data(); }

// Writes the PNG, each surface pixel a factor x factor block; its size, or -1 when the writer fails.
EMSCRIPTEN_KEEPALIVE int whirl_png_encode(int factor) {
    std::free(written);
    written = nullptr;
    writtenSize = 0;
    std::FILE* file = open_memstream(&written, &writtenSize);
    if (!file) return -1;
    std::string error;
    const bool ok = whirl::writePng(file, picture, factor, error);
    if (std::fclose(file) != 0 || !ok) return -1;
    return static_cast<int>(writtenSize);
}

EMSCRIPTEN_KEEPALIVE const char* whirl_png_bytes() { return written; }
}
