/*
 * Runs the capture program inside the test process and turns what it writes back into plain values
 * that a test can compare. A test passes a script to capture or stateOf, lets the output files
 * land in a ScratchDirectory, and reads them with readPng or readGif. Both decoders reduce a
 * picture to one palette index per screen pixel, the form referenceSurface also returns, so
 * firstDifference can compare two of them. The decoders report a bad file through their ok member
 * and raise no test failure, so the caller has to check it.
 */
#pragma once
// Helpers for the headless runner's tests: running it in process, a scratch directory, reading
// fields of its state JSON, decoding its PNG and GIF, and a reference run of the program itself.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame_loop.h"
#include "platform/memory/memory_display.h"
#include "programs/whirl-capture/capture.h"
#include "services/lifecycle.h"
#include "services/screen.h"
#include "services/services.h"

namespace whirl::capture_testing {

// The status stays -1 until runCapture has returned a value.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The runner in process with the script on its standard input.
inline Outcome capture(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    Outcome outcome;
    outcome.status = runCapture(arguments, in, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// The state JSON of a script (given on standard input) run at the clock 12:00:00.50.
inline std::string stateOf(const std::string& script, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--clock", "12:00:00.50", "--keys", "-", "--state", "-"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    Outcome outcome = capture(arguments, script);
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    // The output is therefore returned even after a failed run.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    return outcome.out;
}

// The raw text of a field's value: a number, a "string" (quotes included), or a bracketed value.
inline std::string field(const std::string& json, const std::string& name) {
    // The first match wins, at whatever depth it stands, and exactly one space must follow the
    // colon.
    std::size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos) return "<missing " + name + ">";
    // Skips two quotes, the colon and the space: for "pass": 12 the name has 4 letters, so the
    // value starts 8 characters after the opening quote.
    at += name.size() + 4;
    std::size_t end = at;
    if (json[at] == '[' || json[at] == '{') {
        // The value ends at the first closing bracket of its kind, so it must not hold another of
        // the same kind.
        end = json.find(json[at] == '[' ? ']' : '}', at) + 1;
    } else if (json[at] == '"') {
        // The search starts past the opening quote and stops at the next one; escaped quotes are
        // not recognised.
        end = json.find('"', at + 1) + 1;
    } else {
        while (end < json.size() && json[end] != ',' && json[end] != '\n') ++end;
    }
    return json.substr(at, end - at);
}

// The bits of the value with the quotes included, so the result compares directly with what field
// returns for a string: 1.0f gives "3F800000".
inline std::string hexOf(Single value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "\"%08X\"", static_cast<unsigned>(std::bit_cast<std::uint32_t>(value)));
    return digits;
}

// Owns a fresh directory for one test and deletes it with all its contents at the end of the
// scope.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = ::testing::TempDir() + "whirl-capture-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs a writable,
        // null-terminated buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) path = name.data();
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        // The path is empty when mkdtemp failed, and then there is nothing to remove. The
        // error_code form keeps a failed removal from throwing out of the destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
        // Directory iteration has no defined order, so sorting makes the list comparable with an
        // expected one.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path path;
};

inline void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text can be read back as
    // soon as the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

using Surface = std::array<std::uint8_t, screenWidth * screenHeight>;
using Colour = std::array<std::uint8_t, 3>;

inline std::vector<Colour> screenColours() {
    std::vector<Colour> colours;
    for (const RgbColour& c : screenPalette) colours.push_back({c.red, c.green, c.blue});
    return colours;
}

// Size, depth, colour type and palette may be filled in although ok is false, so a test can still
// examine a picture of the wrong size. Width and height remain those of the file even when indices
// has been shrunk.
struct DecodedPng {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<Colour> palette;
    std::vector<std::uint8_t> indices;  // one byte per pixel
};

namespace detail {
// The surface that an image enlarged by `factor` shows, each block's pixels all alike; false when a
// block is not.
inline bool shrinkBlocks(const std::vector<std::uint8_t>& image, int factor, std::vector<std::uint8_t>& surface) {
    const std::size_t width = static_cast<std::size_t>(screenWidth) * factor;
    // The result is cleared before the image is read, so the two vectors must be different
    // objects.
    surface.assign(static_cast<std::size_t>(screenWidth) * screenHeight, 0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(screenHeight) * factor; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t pixel = image[y * width + x];
            std::uint8_t& shown = surface[y / factor * screenWidth + x / factor];
            // Rows are scanned from the top, so a block's top left pixel comes first and sets the
            // colour that the others must match. With factor 2, image pixel (2, 0) sets surface
            // pixel (1, 0), and (3, 0), (2, 1) and (3, 1) are compared with it.
            if (x % factor == 0 && y % factor == 0)
                shown = pixel;
            else if (pixel != shown)
                return false;
        }
    return true;
}

// Everything that lives across the setjmp is owned by the caller.
inline bool decodePng(std::FILE* file, DecodedPng& png, std::vector<png_bytep>& rows, int factor) {
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = reader ? png_create_info_struct(reader) : nullptr;
    if (!info) return false;
    // A libpng error in any later call jumps back here with a nonzero value, skipping the code in
    // between. The reader and info pointers are set before this point and not changed after it, so
    // they can still be released.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_init_io(reader, file);
    png_read_info(reader, info);
    png.width = png_get_image_width(reader, info);
    png.height = png_get_image_height(reader, info);
    png.bitDepth = png_get_bit_depth(reader, info);
    png.colourType = png_get_color_type(reader, info);
    png_colorp entries = nullptr;
    int count = 0;
    // The entries belong to the info structure, so they are copied before it is destroyed.
    if (png_get_PLTE(reader, info, &entries, &count))
        for (int i = 0; i < count; ++i) png.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    // The header was readable, so this returns true, but ok stays false. Passing this check also
    // guarantees the image size that shrinkBlocks relies on.
    if (png.width != static_cast<png_uint_32>(screenWidth * factor) ||
        png.height != static_cast<png_uint_32>(screenHeight * factor) || png.colourType != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return true;
    }
    png_set_packing(reader);  // one byte per index, whatever the bit depth
    // Makes the packing request take effect, so that a row is as many bytes long as the picture is
    // wide.
    png_read_update_info(reader, info);
    png.indices.assign(static_cast<std::size_t>(png.width) * png.height, 0);
    rows.resize(png.height);
    // The rows point into indices, which must not be resized until reading is finished.
    for (png_uint_32 y = 0; y < png.height; ++y) rows[y] = png.indices.data() + static_cast<std::size_t>(y) * png.width;
    png_read_image(reader, rows.data());
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    // The copy is needed because shrinkBlocks clears its output before reading its input. At
    // factor 1 the indices already are the surface.
    png.ok = factor == 1 || shrinkBlocks(std::vector<std::uint8_t>(png.indices), factor, png.indices);
    return true;
}
}  // namespace detail

// An enlarged PNG comes back as the surface it shows, and only when every block is of one colour.
inline DecodedPng readPng(const std::string& path, int factor = 1) {
    DecodedPng png;
    // Kept here so that an error jump inside decodePng can't skip its destructor.
    std::vector<png_bytep> rows;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return png;
    if (!detail::decodePng(file, png, rows, factor)) png.ok = false;
    std::fclose(file);
    return png;
}

// Delays are in hundredths of a second, with -1 for an image that has no graphics control block.
// After a failure there may be one delay more than there are canvases.
struct DecodedGif {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<Colour> palette;
    bool loops = false;
    std::vector<int> delays;
    std::vector<Surface> canvases;  // the picture after each image, drawn over the one before
};

// An enlarged GIF's canvases come back as the surfaces they show, and only when every block of
// every one is of one colour.
inline DecodedGif readGif(const std::string& path, int factor = 1) {
    DecodedGif result;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) return result;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &code);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& colour = gif->SColorMap->Colors[i];
            result.palette.push_back({colour.Red, colour.Green, colour.Blue});
        }
    const int width = screenWidth * factor, height = screenHeight * factor;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(width) * height, 0), shown;
    bool inside = result.width == width && result.height == height;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            // Looping is signalled by an application block with this 11-byte name followed by a
            // 3-byte block that begins with 1. The repeat count in the other two bytes is not
            // examined.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0" &&
                e + 1 < image.ExtensionBlockCount && image.ExtensionBlocks[e + 1].ByteCount == 3 &&
                image.ExtensionBlocks[e + 1].Bytes[0] == 1)
                result.loops = true;
        }
        GraphicsControlBlock control{};
        result.delays.push_back(DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK ? control.DelayTime : -1);
        const GifImageDesc& place = image.ImageDesc;
        // Checked before drawing, since an image reaching past the edge would write outside the
        // canvas.
        if (place.Left < 0 || place.Top < 0 || place.Left + place.Width > width || place.Top + place.Height > height)
            inside = false;
        if (!inside) break;
        for (int y = 0; y < place.Height; ++y)
            for (int x = 0; x < place.Width; ++x)
                canvas[static_cast<std::size_t>(place.Top + y) * width + place.Left + x] =
                    image.RasterBits[static_cast<std::size_t>(y) * place.Width + x];
        // Even when a block is mixed, shown has the full surface size, so the copy below fits.
        // That canvas is still added, and the next image ends the loop.
        if (!detail::shrinkBlocks(canvas, factor, shown)) inside = false;
        result.canvases.emplace_back();
        std::copy(shown.begin(), shown.end(), result.canvases.back().begin());
    }
    DGifCloseFile(gif, &code);
    result.ok = inside;
    return result;
}

// The program itself on a plain in-memory display, stopped at the end of frame `frames`.
struct StopHere {};
inline std::unique_ptr<Surface> referenceSurface(TimeOfDay clock, const std::vector<KeyPress>& keys, long frames) {
    MemoryDisplay display;
    auto services = std::make_unique<Services>(display);
    DrawingState state;
    display.clock = clock;
    // The whole script is queued before the program starts, so no key waits for a particular
    // frame.
    for (KeyPress press : keys) services->keyboard.push(press);
    display.onFrameCompleted = [&] {
        // The exception leaves runProgram from within the display's callback, with the pixels as
        // they stand. Its own type lets the catch below take this stop alone, while other
        // exceptions reach the test.
        if (display.framesCompleted == frames) throw StopHere{};
    };
    try {
        runProgram(*services, state, startEngine);
    } catch (const StopHere&) {}
    auto surface = std::make_unique<Surface>();
    *surface = services->screen.pixels;
    return surface;
}

// The first differing pixel, for messages.
inline std::string firstDifference(const std::uint8_t* a, const std::uint8_t* b) {
    // Both pointers must cover a whole surface. Pixels are compared row by row, so an index of
    // screenWidth + 3 is reported as pixel (3, 1).
    for (int at = 0; at < screenWidth * screenHeight; ++at)
        if (a[at] != b[at])
            return "pixel (" + std::to_string(at % screenWidth) + ", " + std::to_string(at / screenWidth) +
                   "): " + std::to_string(a[at]) + " vs " + std::to_string(b[at]);
    return "none";
}

}  // namespace whirl::capture_testing
