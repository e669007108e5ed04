#include "programs/whirl-capture/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "programs/common/enlarged_picture.h"
#include "services/screen.h"

namespace whirl {

namespace {

const char* encodingError(WebPEncodingError code) {
    switch (code) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "the picture is too large";
        default: return "the encoder failed";
    }
}

}  // namespace

WebpStream::~WebpStream() {
    if (encoder) WebPAnimEncoderDelete(encoder);
}

bool WebpStream::begin(int scale, std::string& error) {
    factor = scale;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        error = "the WebP library does not match its headers";
        return false;
    }
    options.anim_params.loop_count = 0;
    options.anim_params.bgcolor = 0xFF000000u;
    options.allow_mixed = 0;
    // Each picture is tried every way the format allows (as a rectangle over the previous one
    // or not, blended or not) and the smallest kept; this also leaves out key frames, which cost
    // a whole picture each (a viewer plays the animation from its start anyway). It takes a
    // tenth more time than the first way that fits and saves up to a sixth of the size
    // (bench/capture-outputs).
    options.minimize_size = 1;
    encoder = WebPAnimEncoderNew(screenWidth * factor, screenHeight * factor, &options);
    if (!encoder) {
        error = "cannot start the WebP: out of memory";
        return false;
    }
    for (std::size_t index = 0; index < colours.size(); ++index)
        colours[index] = 0xFF000000u | std::uint32_t{screenPalette[index].red} << 16 |
                         std::uint32_t{screenPalette[index].green} << 8 | screenPalette[index].blue;
    argb.resize(static_cast<std::size_t>(screenWidth) * factor * screenHeight * factor);
    return true;
}

bool WebpStream::addPicture(const Screen& screen, std::string& error) {
    const int width = screenWidth * factor, height = screenHeight * factor;
    std::uint32_t* row = argb.data();
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* from = screen.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        for (int x = 0; x < screenWidth; ++x)
            for (int copy = 0; copy < factor; ++copy) row[x * factor + copy] = colours[from[x] & 15];
        for (int copy = 1; copy < factor; ++copy) std::copy_n(row, width, row + static_cast<std::size_t>(width) * copy);
        row += static_cast<std::size_t>(width) * factor;
    }
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        error = "the WebP library does not match its headers";
        return false;
    }
    config.lossless = 1;
    config.exact = 1;
    // The library's own default method, at a quality below 25: above it the encoder weighs its
    // choices by sums of floating-point costs that come out differently on other processors (and
    // builds), and the same script would not give the same bytes everywhere; 2 of 30 scripts
    // differed between x86-64 and ARM64 at the default 75, 5 of 100 at 25, none of 100 at 20.
    // The rectangles that change are small, so most of the time goes into finding them, whatever
    // the effort; the fastest one (method 0) gives files a half larger at scale 2, for a tenth
    // less time.
    config.method = 4;
    config.quality = 20;
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    picture.argb = argb.data();
    picture.argb_stride = width;
    const bool added = WebPAnimEncoderAdd(encoder, &picture, pictureStartMilliseconds(pictures), &config) != 0;
    if (!added) {
        const char* reason = WebPAnimEncoderGetError(encoder);
        error =
            std::string("cannot encode the WebP: ") + (reason && *reason ? reason : encodingError(picture.error_code));
        return false;
    }
    ++pictures;
    return true;
}

bool WebpStream::finish(std::FILE* file, std::string& error) {
    WebPData data;
    WebPDataInit(&data);
    const bool assembled = WebPAnimEncoderAdd(encoder, nullptr, pictureStartMilliseconds(pictures), nullptr) &&
                           WebPAnimEncoderAssemble(encoder, &data);
    if (!assembled) {
        const char* reason = WebPAnimEncoderGetError(encoder);
        error = std::string("cannot finish the WebP: ") + (reason && *reason ? reason : "the encoder failed");
        WebPDataClear(&data);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(data.bytes, 1, data.size, file) == data.size;
    const int number = errno != 0 ? errno : EIO;
    WebPDataClear(&data);
    if (!written) {
        error = std::string("cannot write the WebP: ") + std::strerror(number);
        return false;
    }
    return true;
}

}  // namespace whirl
