/*
 * Builds the escape commands that put an RGB picture into a terminal and change it afterwards. The
 * whole image has to go first, because the edits address its id and first frame; after a run of
 * edits the show command must follow. Pixel data passes through one helper that compresses,
 * encodes and splits it, and nothing is remembered between calls.
 */
#include "platform/terminal/terminal_kitty.h"

#include <zlib.h>

#include "platform/terminal/terminal_base64.h"

#include <vector>

namespace whirl {

namespace {

constexpr std::size_t chunkSize = 4096;  // base64 bytes a command carries at most

// The command's keys, then the pixels compressed and cut into chunks, each its own command.
void appendCommand(std::string& out, const std::string& keys, const std::uint8_t* rgb, std::size_t length) {
    // compressBound gives the worst-case size; compress2 then lowers packedLength to the bytes
    // really written, and just those are encoded.
    uLongf packedLength = compressBound(static_cast<uLong>(length));
    std::vector<unsigned char> packed(packedLength);
    compress2(packed.data(), &packedLength, rgb, static_cast<uLong>(length), Z_BEST_SPEED);
    std::string encoded;
    appendBase64(encoded, packed.data(), packedLength);
    // 4096 is a multiple of 4, so no base64 group is split. With 9000 characters the chunks are
    // 4096, 4096 and 808, marked m=1, m=1 and m=0, and the first alone carries the keys.
    for (std::size_t at = 0; at < encoded.size() || at == 0; at += chunkSize) {
        const bool more = at + chunkSize < encoded.size();
        out += "\x1b_G";
        if (at == 0) out += keys + ",";
        out += more ? "m=1;" : "m=0;";
        out.append(encoded, at, chunkSize);
        out += "\x1b\\";
    }
}

}  // namespace

void appendKittyImage(std::string& out, const std::uint8_t* rgb, int width, int height, int columns, int rows) {
    out += kittyImageRemoval;
    appendCommand(out,
                  "a=T,i=1,f=24,o=z,q=2,C=1,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                      ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows),
                  rgb, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
}

// rgb is the start of the whole image, not of the band: the offset of row top is added here. X=1
// overwrites the old pixels instead of blending.
void appendKittyEdit(std::string& out, const std::uint8_t* rgb, int width, int top, int height) {
    appendCommand(out,
                  "a=f,r=1,i=1,X=1,f=24,o=z,q=2,x=0,y=" + std::to_string(top) + ",s=" + std::to_string(width) +
                      ",v=" + std::to_string(height),
                  rgb + static_cast<std::size_t>(top) * static_cast<std::size_t>(width) * 3,
                  static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
}

void appendKittyShow(std::string& out) { out += "\x1b_Ga=a,c=1,i=1,q=2\x1b\\"; }

}  // namespace whirl
