/*
 * Encodes screens into an animated GIF with giflib, whose output collects in memory and goes to
 * the caller's file one image late. begin comes first and flushes the header, then addImage is
 * called for each screen, and finish writes what is left and the trailer. addImage settles the
 * delay, writeImage finds the changed rectangle against the previous screen, and writeRectangle
 * encodes it. The last image's bytes stay in memory so that finish can still replace that image
 * with a held screen.
 */
#include "programs/whirl-capture/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "programs/common/enlarged_picture.h"
#include "services/screen.h"

namespace whirl {

namespace {

// Browsers show anything shorter for 10 hundredths.
constexpr int shortestDelay = 2;
// The GIF format stores a delay in an unsigned 16-bit field.
constexpr int longestDelay = 65535;

std::string gifError(const char* what, int code) {
    const char* reason = GifErrorString(code);
    return std::string(what) + ": " + (reason ? reason : "unknown GIF error");
}

}  // namespace

// Defined here because the header only declares Screen, and the unique_ptr to it needs the
// complete type.
GifStream::GifStream() = default;

// Closes the encoder when finish was not reached, as after a failed begin. What giflib emits here
// lands in memory and is dropped with it.
GifStream::~GifStream() {
    if (gif) {
        int code = 0;
        EGifCloseFile(gif, &code);
    }
}

// Returning the full length tells giflib that the bytes were taken. File errors show up later, in
// writePending.
int GifStream::keepBytes(GifFileType* gif, const std::uint8_t* bytes, int length) {
    auto& pending = static_cast<GifStream*>(gif->UserData)->pending;
    pending.insert(pending.end(), bytes, bytes + length);
    return length;
}

bool GifStream::begin(std::FILE* output, std::optional<int> delayHundredths, int scale, std::string& error) {
    int code = 0;
    gif = EGifOpen(this, keepBytes, &code);
    if (!gif) {
        error = gifError("cannot start the GIF", code);
        return false;
    }
    file = output;
    fixedDelay = delayHundredths;
    factor = scale;
    // Chooses GIF89a, which the extensions below need; it must precede the screen descriptor,
    // which writes the version.
    EGifSetGifVersion(gif, true);

    GifColorType colours[screenPalette.size()];
    for (std::size_t index = 0; index < screenPalette.size(); ++index)
        colours[index] = GifColorType{screenPalette[index].red, screenPalette[index].green, screenPalette[index].blue};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(screenPalette.size()), colours);
    if (!map) {
        error = "cannot start the GIF: out of memory";
        return false;
    }
    bool written = EGifPutScreenDesc(gif, screenWidth * factor, screenHeight * factor, 4, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed whether or not the write
    // succeeded.
    GifFreeMapObject(map);

    // The application extension that makes viewers loop for ever (a count of 0).
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The sub-block's number, then the 16-bit loop count, low byte first.
    static const GifByteType loopForEver[] = {1, 0, 0};
    written = written && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK &&
              EGifPutExtensionBlock(gif, sizeof loopForEver, loopForEver) == GIF_OK &&
              EGifPutExtensionTrailer(gif) == GIF_OK;
    if (!written) {
        error = gifError("cannot write the GIF", gif->Error);
        return false;
    }
    line.resize(static_cast<std::size_t>(screenWidth) * factor);
    // The header leaves memory now, so that finish, when it discards pending bytes, drops an image
    // and nothing else.
    return writePending(error);
}

bool GifStream::addImage(const Screen& screen, std::int64_t moment, std::string& error) {
    // With a fixed delay the moment is ignored and no screen is held back.
    if (fixedDelay) return writeImage(screen, *fixedDelay, std::nullopt, error);
    // With images at moments 3, 4 and 7, the first is written with delay 3, the second is held (4
    // - 3 is below 2), and the third replaces it with delay 7 - 3 = 4. shownUntil does not move
    // for a held screen, so no time is lost.
    if (moment - shownUntil < shortestDelay) {
        if (!held) held = std::make_unique<Screen>();
        held->pixels = screen.pixels;
        heldMoment = moment;
        return true;
    }
    // A newer screen contains the held one's changes; finish must not write the old one after it.
    held.reset();
    const std::int64_t delay = moment - shownUntil;
    shownUntil = moment;
    return writeImage(screen, delay, std::nullopt, error);
}

bool GifStream::writeImage(const Screen& screen, std::int64_t delay, std::optional<Rectangle> alsoCovering,
                           std::string& error) {
    const unsigned char* pixels = screen.pixels.data();
    Rectangle place{0, 0, screenWidth - 1, screenHeight - 1};
    if (!previous.empty()) {
        auto rowDiffers = [&](int y) {
            return std::memcmp(pixels + y * screenWidth, previous.data() + y * screenWidth, screenWidth) != 0;
        };
        int top = 0;
        while (top < screenHeight && !rowDiffers(top)) ++top;
        if (top == screenHeight) {
            // Nothing changed: a single unchanged pixel keeps the image (and its delay).
            place = alsoCovering.value_or(Rectangle{0, 0, 0, 0});
        } else {
            // Row top is known to differ, so the search upwards from the bottom ends there at the
            // latest.
            place.top = top;
            while (!rowDiffers(place.bottom)) --place.bottom;
            // Starts as an inverted span that each row can only widen. Once a row has given 5 to
            // 9, later rows are compared only left of 5 and right of 9.
            place.left = screenWidth - 1;
            place.right = 0;
            for (int y = place.top; y <= place.bottom; ++y) {
                const unsigned char* now = pixels + y * screenWidth;
                const unsigned char* before = previous.data() + y * screenWidth;
                int x = 0;
                while (x < place.left && now[x] == before[x]) ++x;
                place.left = std::min(place.left, x);
                x = screenWidth - 1;
                while (x > place.right && now[x] == before[x]) --x;
                place.right = std::max(place.right, x);
            }
            // The discarded image never reached the file although previous contains it, so its
            // whole rectangle has to be drawn again.
            if (alsoCovering)
                place = {std::min(place.left, alsoCovering->left), std::min(place.top, alsoCovering->top),
                         std::max(place.right, alsoCovering->right), std::max(place.bottom, alsoCovering->bottom)};
        }
    }
    // A delay beyond the GIF's longest goes on in unchanged pixels, none shorter than browsers show.
    auto nextPart = [](std::int64_t rest) {
        if (rest <= longestDelay) return static_cast<int>(rest);
        // Avoids a remainder of 1: 65536 is split into 65533 and 3, while 65537 gives 65535 and 2.
        return rest - longestDelay < shortestDelay ? longestDelay - shortestDelay : longestDelay;
    };
    std::int64_t rest = delay;
    int part = nextPart(rest);
    if (!writeRectangle(screen, place, part, error)) return false;
    previous.assign(pixels, pixels + screen.pixels.size());
    // The first part has drawn the picture; the others redraw only the top left pixel to carry the
    // remaining time.
    for (rest -= part; rest > 0; rest -= part) {
        part = nextPart(rest);
        if (!writeRectangle(screen, Rectangle{0, 0, 0, 0}, part, error)) return false;
    }
    return true;
}

bool GifStream::writeRectangle(const Screen& screen, Rectangle place, int delay, std::string& error) {
    // The image before this one stays as it is.
    if (!writePending(error)) return false;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    std::size_t controlLength = EGifGCBToExtension(&control, controlBytes);
    const int width = place.right - place.left + 1;
    bool written =
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(controlLength), controlBytes) == GIF_OK &&
        EGifPutImageDesc(gif, place.left * factor, place.top * factor, width * factor,
                         (place.bottom - place.top + 1) * factor, false, nullptr) == GIF_OK;
    // Each row is enlarged once and written factor times: at factor 2, a 3 x 1 rectangle becomes
    // two lines of 6 pixels.
    for (int y = place.top; written && y <= place.bottom; ++y) {
        enlargeRow(screen, y, place.left, width, factor, line.data());
        for (int copy = 0; written && copy < factor; ++copy)
            written = EGifPutLine(gif, line.data(), width * factor) == GIF_OK;
    }
    if (!written) {
        error = gifError("cannot write the GIF", gif->Error);
        return false;
    }
    ++images;
    lastPending = true;
    lastPlace = place;
    lastDelay = delay;
    return true;
}

bool GifStream::writePending(std::string& error) {
    // Cleared so that an older error is not reported; EIO stands in when fwrite fails without
    // setting errno.
    errno = 0;
    const bool written = std::fwrite(pending.data(), 1, pending.size(), file) == pending.size();
    const int number = errno != 0 ? errno : EIO;
    pending.clear();
    lastPending = false;
    if (!written) {
        error = std::string("cannot write the GIF: ") + std::strerror(number);
        return false;
    }
    return true;
}

bool GifStream::finish(std::string& error) {
    if (held) {
        // Too soon after the image before to be shown by itself, and the last: it takes that
        // image's place, over the picture before it (which that image's rectangle held).
        std::int64_t delay = heldMoment - shownUntil;
        std::optional<Rectangle> covering;
        // False when the held screen is the only one: the header is already in the file and there
        // is nothing to take back.
        if (lastPending) {
            pending.clear();
            lastPending = false;
            --images;
            // If the image before was shown for 3 and the held screen came 1 later, the
            // replacement is shown for 4, which keeps the total time.
            delay += lastDelay;
            covering = lastPlace;
        }
        if (!writeImage(*held, delay, covering, error)) return false;
        held.reset();
    }
    int code = 0;
    GifFileType* closing = gif;
    // EGifCloseFile frees the encoder even when it fails, so the destructor must not see it again.
    gif = nullptr;
    if (EGifCloseFile(closing, &code) != GIF_OK) {
        error = gifError("cannot finish the GIF", code);
        return false;
    }
    // Closing put the trailer into memory behind the last image; this sends both to the file.
    return writePending(error);
}

}  // namespace whirl
