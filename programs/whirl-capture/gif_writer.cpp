#include "programs/whirl-capture/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "programs/common/enlarged_picture.h"
#include "services/screen.h"

namespace whirl {

namespace {

int writeToFile(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

std::string gifError(const char* what, int code) {
    const char* reason = GifErrorString(code);
    return std::string(what) + ": " + (reason ? reason : "unknown GIF error");
}

}  // namespace

GifStream::~GifStream() {
    if (gif) {
        int code = 0;
        EGifCloseFile(gif, &code);
    }
}

bool GifStream::begin(std::FILE* file, int delayHundredths, int scale, std::string& error) {
    int code = 0;
    gif = EGifOpen(file, writeToFile, &code);
    if (!gif) {
        error = gifError("cannot start the GIF", code);
        return false;
    }
    delay = delayHundredths;
    factor = scale;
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
    GifFreeMapObject(map);

    // The application extension that makes viewers loop for ever (a count of 0).
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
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
    return true;
}

bool GifStream::addImage(const Screen& screen, std::string& error) {
    const unsigned char* pixels = screen.pixels.data();
    int left = 0, top = 0, right = screenWidth - 1, bottom = screenHeight - 1;
    if (!previous.empty()) {
        auto rowDiffers = [&](int y) {
            return std::memcmp(pixels + y * screenWidth, previous.data() + y * screenWidth, screenWidth) != 0;
        };
        top = 0;
        while (top < screenHeight && !rowDiffers(top)) ++top;
        if (top == screenHeight) {
            // Nothing changed: a single unchanged pixel keeps the image (and its delay).
            top = bottom = left = right = 0;
        } else {
            bottom = screenHeight - 1;
            while (!rowDiffers(bottom)) --bottom;
            left = screenWidth - 1;
            right = 0;
            for (int y = top; y <= bottom; ++y) {
                const unsigned char* now = pixels + y * screenWidth;
                const unsigned char* before = previous.data() + y * screenWidth;
                int x = 0;
                while (x < left && now[x] == before[x]) ++x;
                left = std::min(left, x);
                x = screenWidth - 1;
                while (x > right && now[x] == before[x]) --x;
                right = std::max(right, x);
            }
        }
    }

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    std::size_t controlLength = EGifGCBToExtension(&control, controlBytes);
    const int width = right - left + 1;
    bool written =
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(controlLength), controlBytes) == GIF_OK &&
        EGifPutImageDesc(gif, left * factor, top * factor, width * factor, (bottom - top + 1) * factor, false,
                         nullptr) == GIF_OK;
    for (int y = top; written && y <= bottom; ++y) {
        enlargeRow(screen, y, left, width, factor, line.data());
        for (int copy = 0; written && copy < factor; ++copy)
            written = EGifPutLine(gif, line.data(), width * factor) == GIF_OK;
    }
    if (!written) {
        error = gifError("cannot write the GIF", gif->Error);
        return false;
    }
    previous.assign(pixels, pixels + screen.pixels.size());
    ++images;
    return true;
}

bool GifStream::finish(std::string& error) {
    int code = 0;
    GifFileType* closing = gif;
    gif = nullptr;
    if (EGifCloseFile(closing, &code) != GIF_OK) {
        error = gifError("cannot finish the GIF", code);
        return false;
    }
    return true;
}

}  // namespace whirl
