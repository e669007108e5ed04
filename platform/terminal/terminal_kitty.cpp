#include "platform/terminal/terminal_kitty.h"

#include <zlib.h>

#include "platform/terminal/terminal_base64.h"

#include <algorithm>
#include <vector>

namespace whirl {

namespace {

constexpr std::size_t chunkSize = 4096;  // base64 bytes a command carries at most

// The pixels compressed, as base64.
std::string packed(const std::uint8_t* rgb, std::size_t length) {
    uLongf packedLength = compressBound(static_cast<uLong>(length));
    std::vector<unsigned char> bytes(packedLength);
    compress2(bytes.data(), &packedLength, rgb, static_cast<uLong>(length), Z_BEST_SPEED);
    std::string encoded;
    appendBase64(encoded, bytes.data(), packedLength);
    return encoded;
}

// The command's keys, then the encoded pixels cut into chunks, each its own command.
void appendCommand(std::string& out, const std::string& keys, const std::string& encoded) {
    for (std::size_t at = 0; at < encoded.size() || at == 0; at += chunkSize) {
        const bool more = at + chunkSize < encoded.size();
        out += "\x1b_G";
        if (at == 0) out += keys + ",";
        out += more ? "m=1;" : "m=0;";
        out.append(encoded, at, chunkSize);
        out += "\x1b\\";
    }
}

// Columns left .. left + w - 1 of rows top .. top + h - 1 anew, in edits of one chunk each: in
// pieces of rows that each fit a chunk, judging by this one's size, or of columns for a single
// row too large (a wide image of noise); a piece that still does not fit is cut again.
void appendRectangleEdit(std::string& out, const std::uint8_t* rgb, int width, int left, int top, int w, int h) {
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    std::vector<std::uint8_t> rectangle;
    const std::uint8_t* first =
        rgb + (static_cast<std::size_t>(top) * static_cast<std::size_t>(width) + static_cast<std::size_t>(left)) * 3;
    if (w != width && h > 1) {
        rectangle.resize(rowBytes * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(first + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3, rowBytes,
                        rectangle.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * rowBytes));
        first = rectangle.data();
    }
    const std::string encoded = packed(first, rowBytes * static_cast<std::size_t>(h));
    if (encoded.size() > chunkSize && (h > 1 || w > 1)) {
        const int length = h > 1 ? h : w;
        const int pieces = static_cast<int>(std::min<std::size_t>((encoded.size() * 9 / 8 + chunkSize - 1) / chunkSize,
                                                                  static_cast<std::size_t>(length)));
        for (int piece = 0; piece < pieces; ++piece) {
            const int from = length * piece / pieces, to = length * (piece + 1) / pieces;
            if (h > 1)
                appendRectangleEdit(out, rgb, width, left, top + from, w, to - from);
            else
                appendRectangleEdit(out, rgb, width, left + from, top, to - from, 1);
        }
        return;
    }
    appendCommand(out,
                  "a=f,r=1,i=1,X=1,f=24,o=z,q=2,x=" + std::to_string(left) + ",y=" + std::to_string(top) +
                      ",s=" + std::to_string(w) + ",v=" + std::to_string(h),
                  encoded);
}

}  // namespace

void appendKittyImage(std::string& out, const std::uint8_t* rgb, int width, int height, int columns, int rows) {
    out += kittyImageRemoval;
    appendCommand(out,
                  "a=T,i=1,f=24,o=z,q=2,C=1,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                      ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows),
                  packed(rgb, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3));
}

void appendKittyEdit(std::string& out, const std::uint8_t* rgb, int width, int top, int height) {
    appendRectangleEdit(out, rgb, width, 0, top, width, height);
}

void appendKittyShow(std::string& out) { out += "\x1b_Ga=a,c=1,i=1,q=2\x1b\\"; }

}  // namespace whirl
