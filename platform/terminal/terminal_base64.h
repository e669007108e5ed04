/*
 * Appends bytes to a string as padded Base64, four characters for each group of up to three bytes,
 * with no line breaks.
 */
#pragma once
// Base64, as the terminals' image commands carry their bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace whirl {

inline void appendBase64(std::string& out, const unsigned char* bytes, std::size_t length) {
    constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < length; i += 3) {
        // Bytes past the end count as 0 and their digits become '='. The single byte 0x4D makes
        // the triple 0x4D0000, digits 19 and 16, so "TQ==".
        const std::uint32_t a = bytes[i], b = i + 1 < length ? bytes[i + 1] : 0, c = i + 2 < length ? bytes[i + 2] : 0;
        const std::uint32_t triple = a << 16 | b << 8 | c;
        out += digits[triple >> 18 & 63];
        out += digits[triple >> 12 & 63];
        out += i + 1 < length ? digits[triple >> 6 & 63] : '=';
        out += i + 2 < length ? digits[triple & 63] : '=';
    }
}

}  // namespace whirl
