/*
 * Parses the embedded PSF1 font on the first lookup and answers from that parsed copy afterwards.
 * Both lookups go through font(), which holds the glyph rows and a character table sorted for
 * binary search. A bad header, height or size aborts the process, so callers get no error to
 * handle.
 */
#include "services/font.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace whirl {

extern const std::uint8_t fontFileBytes[];
extern const std::size_t fontFileSize;

namespace {
constexpr std::uint8_t psfMagic0 = 0x36, psfMagic1 = 0x04;
constexpr std::uint8_t psfMode512 = 0x01, psfModeHasTable = 0x02, psfModeHasSequences = 0x04;
constexpr std::uint16_t tableSeparator = 0xFFFF, sequenceStart = 0xFFFE;

struct Font {
    std::array<Glyph, 256> glyphs{};
    std::vector<std::pair<char32_t, std::uint8_t>> unicode;  // sorted by character
};

[[noreturn]] void badFont(const char* why) {
    std::fprintf(stderr, "whirl: the embedded console font is unusable: %s\n", why);
    std::abort();
}

Font loadFont() {
    Font font;
    const std::uint8_t* bytes = fontFileBytes;
    if (fontFileSize < 4 || bytes[0] != psfMagic0 || bytes[1] != psfMagic1) badFont("not a PSF1 file");
    const std::uint8_t mode = bytes[2];
    const std::size_t height = bytes[3];
    if (height != 16) badFont("glyphs are not 16 rows high");
    const std::size_t glyphCount = (mode & psfMode512) ? 512 : 256;
    // The bitmaps follow the 4-byte header: 256 glyphs end at 4 + 256 * 16 = 4100, 512 at 8196.
    const std::size_t tableStart = 4 + glyphCount * height;
    if (fontFileSize < tableStart) badFont("file is truncated");
    for (std::size_t code = 0; code < 256; ++code)
        std::copy_n(bytes + 4 + code * height, 16, font.glyphs[code].begin());

    if (mode & (psfModeHasTable | psfModeHasSequences)) {
        std::size_t glyph = 0;
        bool inSequence = false;
        // The at + 1 test keeps the two-byte read in bounds, so an odd last byte is ignored.
        for (std::size_t at = tableStart; at + 1 < fontFileSize && glyph < glyphCount; at += 2) {
            // Low byte first: 0x41 0x00 gives 0x0041.
            auto value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
            if (value == tableSeparator) {
                ++glyph;
                inSequence = false;
            } else if (value == sequenceStart) {
                // Values up to the next separator are skipped, since a sequence is not a single
                // character.
                inSequence = true;
            } else if (!inSequence && glyph < 256) {
                // Glyphs from 256 up have no character code, and would wrap in the cast.
                font.unicode.emplace_back(value, static_cast<std::uint8_t>(glyph));
            }
        }
    }
    // The first glyph listed for a character wins.
    std::stable_sort(font.unicode.begin(), font.unicode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return font;
}

const Font& font() {
    static const Font loaded = loadFont();
    return loaded;
}
}  // namespace

const Glyph& glyphOf(std::uint8_t code) { return font().glyphs[code]; }

int characterCodeOf(char32_t character) {
    const auto& table = font().unicode;
    // Finds the first of equal entries: with glyphs 5 and 9 both listing a character, 5 is
    // returned.
    auto found = std::lower_bound(table.begin(), table.end(), character,
                                  [](const auto& entry, char32_t c) { return entry.first < c; });
    if (found == table.end() || found->first != character) return -1;
    return found->second;
}

}  // namespace whirl
