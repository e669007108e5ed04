#include "programs/whirl-capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

#include "services/screen.h"

namespace whirl {

namespace {

constexpr int picturesPerSecond = 60;
constexpr int ioBufferSize = 1 << 16;

std::string libraryError(const char* what, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    return std::string(what) + ": " + reason;
}

// What each format is encoded with, and how hard.
struct Recipe {
    // FFmpeg's name for the muxer, which need not be the file extension: .mkv is "matroska".
    const char* container;
    const char* codec;
    AVPixelFormat pixels;
    // Per quality (small, normal, high): x264's and VP9's constant rate factor, or nothing.
    std::array<const char*, 3> rateFactor;
};

Recipe recipeOf(VideoFormat format) {
    switch (format) {
        case VideoFormat::mp4: return {"mp4", "libx264", AV_PIX_FMT_YUV420P, {"23", "17", "10"}};
        case VideoFormat::webm: return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, {"36", "24", "16"}};
        case VideoFormat::mkv: break;
    }
    // H.264 in RGB at quantiser 0: lossless, and far smaller than an intra-only codec, since most of
    // the picture stays as it was from one picture to the next.
    return {"matroska", "libx264rgb", AV_PIX_FMT_BGR0, {nullptr, nullptr, nullptr}};
}

// What the system said (a full disk, say), passed on as the libraries' error code.
int systemError() { return AVERROR(errno != 0 ? errno : EIO); }

int writeToFile(void* opaque, std::uint8_t* bytes, int length) {
    auto* file = static_cast<std::FILE*>(opaque);
    errno = 0;
    if (std::fwrite(bytes, 1, static_cast<std::size_t>(length), file) != static_cast<std::size_t>(length))
        return systemError();
    return length;
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    errno = 0;
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        if (std::fflush(file) != 0 || ::fstat(::fileno(file), &status) != 0) return systemError();
        return S_ISREG(status.st_mode) ? status.st_size : AVERROR(ESPIPE);
    }
    if (::fseeko(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return systemError();
    return ::ftello(file);
}

}  // namespace

struct VideoStream::Encoder {
    ~Encoder() {
        sws_freeContext(convert);
        av_frame_free(&rgb);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        // Frees the stream too, which is why stream has no release of its own.
        if (format) avformat_free_context(format);
        // FFmpeg may have replaced the buffer that begin allocated, so it is freed through io;
        // avio_context_free does not free it.
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Sends the frame (null: the end) and writes every packet the encoder has ready.
    bool encode(AVFrame* picture, std::string& error) {
        // A null picture starts the draining: the encoder gives out what it still holds and takes
        // no more pictures.
        int code = avcodec_send_frame(codec, picture);
        if (code < 0) {
            error = libraryError("cannot encode the video", code);
            return false;
        }
        for (;;) {
            code = avcodec_receive_packet(codec, packet);
            // One picture can yield no packet, one or several. EAGAIN means that the encoder wants
            // another picture first, AVERROR_EOF that it is drained; both end the loop normally.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) {
                error = libraryError("cannot encode the video", code);
                return false;
            }
            // The codec counts in 1/60 s, but writing the header may have given the stream another
            // time base. In Matroska's milliseconds, time stamp 3 becomes 50.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves packet blank, ready for the next
            // receive.
            code = av_interleaved_write_frame(format, packet);
            if (code < 0) {
                error = libraryError("cannot write the video", code);
                return false;
            }
        }
    }

    // The steps of VideoStream::begin; each error says what could not be done.
    bool openEncoder(const Recipe& recipe, VideoFormat videoFormat, VideoQuality quality, std::string& error);
    void setQuality(VideoFormat videoFormat, VideoQuality quality, const Recipe& recipe);
    bool writeHeader(std::FILE* file, std::string& error);
    bool preparePictures(const Recipe& recipe, std::string& error);

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    // Null when the encoder takes the RGB frame itself; addPicture chooses its path by this.
    SwsContext* convert = nullptr;
    AVFrame* rgb = nullptr;    // the enlarged surface in packed RGB
    AVFrame* frame = nullptr;  // converted for the encoder; none when it takes the RGB as it is
    AVPacket* packet = nullptr;
    int factor = 1;
    int bytesPerPixel = 3;
    // The palette in the byte order of the rgb frame; only the first bytesPerPixel bytes of an
    // entry are copied.
    std::array<std::array<std::uint8_t, 4>, 16> colours{};
    bool headerWritten = false;
};

// Defined here and not in the header because unique_ptr needs the complete Encoder to delete it.
VideoStream::VideoStream() = default;
VideoStream::~VideoStream() = default;

bool VideoStream::begin(std::FILE* file, VideoFormat videoFormat, int factor, VideoQuality quality,
                        std::string& error) {
    // The libraries' own messages would break the one line of a failure; theirs come back as codes.
    av_log_set_level(AV_LOG_QUIET);
    encoder = std::make_unique<Encoder>();
    encoder->factor = factor;
    const Recipe recipe = recipeOf(videoFormat);
    return encoder->openEncoder(recipe, videoFormat, quality, error) && encoder->writeHeader(file, error) &&
           encoder->preparePictures(recipe, error);
}

bool VideoStream::Encoder::openEncoder(const Recipe& recipe, VideoFormat videoFormat, VideoQuality quality,
                                       std::string& error) {
    int code = avformat_alloc_output_context2(&format, nullptr, recipe.container, nullptr);
    if (code < 0 || !format) {
        error = libraryError("cannot start the video", code < 0 ? code : AVERROR(ENOMEM));
        return false;
    }
    const AVCodec* found = avcodec_find_encoder_by_name(recipe.codec);
    if (!found) {
        error = std::string("cannot start the video: the FFmpeg libraries have no ") + recipe.codec + " encoder";
        return false;
    }
    codec = avcodec_alloc_context3(found);
    stream = avformat_new_stream(format, nullptr);
    packet = av_packet_alloc();
    rgb = av_frame_alloc();
    if (!codec || !stream || !packet || !rgb) {
        error = "cannot start the video: out of memory";
        return false;
    }
    codec->width = screenWidth * factor;
    codec->height = screenHeight * factor;
    codec->time_base = AVRational{1, picturesPerSecond};
    codec->framerate = AVRational{picturesPerSecond, 1};
    codec->pix_fmt = recipe.pixels;
    // More threads than this add memory (a picture buffer each) rather than speed.
    codec->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    setQuality(videoFormat, quality, recipe);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(codec, found, nullptr)) < 0) {
        error = libraryError("cannot start the video encoder", code);
        return false;
    }
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    if ((code = avcodec_parameters_from_context(stream->codecpar, codec)) < 0) {
        error = libraryError("cannot start the video", code);
        return false;
    }
    return true;
}

void VideoStream::Encoder::setQuality(VideoFormat videoFormat, VideoQuality quality, const Recipe& recipe) {
    if (videoFormat == VideoFormat::mkv) {
        codec->colorspace = AVCOL_SPC_RGB;
        codec->color_range = AVCOL_RANGE_JPEG;
        av_opt_set(codec->priv_data, "qp", "0", 0);
        av_opt_set(codec->priv_data, "preset", "veryfast", 0);
        return;
    }
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->color_range = AVCOL_RANGE_MPEG;
    av_opt_set(codec->priv_data, "crf", recipe.rateFactor[static_cast<std::size_t>(quality)], 0);
    if (videoFormat == VideoFormat::mp4) {
        av_opt_set(codec->priv_data, "preset", "faster", 0);
        av_opt_set(codec->priv_data, "tune", "animation", 0);
        // One-pixel coloured lines are mostly chroma, which x264 quantises as hard as the luma
        // (harder with its psychovisual tuning), and its adaptive quantisation gives blocks with
        // lines fewer bits, the flat black ones more: with neither changed a line of (0, 0, 170)
        // came back as (5, 0, 87). Chosen by the worst error against the size
        // (docs/benchmarks.md): the worst on any channel went from 94 to about 30 of 255 for a
        // fifth more bytes, where the rate factor alone needed 10 for 42.
        av_opt_set_int(codec->priv_data, "chromaoffset", -8, 0);
        av_opt_set_int(codec->priv_data, "aq-mode", 0, 0);
    } else {
        // Constant quality: no bit rate aimed at.
        codec->bit_rate = 0;
        av_opt_set(codec->priv_data, "deadline", "realtime", 0);
        av_opt_set(codec->priv_data, "cpu-used", "8", 0);
        av_opt_set(codec->priv_data, "row-mt", "1", 0);
    }
}

bool VideoStream::Encoder::writeHeader(std::FILE* file, std::string& error) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    io = buffer ? avio_alloc_context(buffer, ioBufferSize, 1, file, nullptr, writeToFile, seekInFile) : nullptr;
    if (!io) {
        av_free(buffer);
        error = "cannot start the video: out of memory";
        return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (const int code = avformat_write_header(format, nullptr); code < 0) {
        error = libraryError("cannot write the video", code);
        return false;
    }
    headerWritten = true;
    return true;
}

bool VideoStream::Encoder::preparePictures(const Recipe& recipe, std::string& error) {
    // The surface goes into packed RGB (or straight into the encoder's BGR0), then is converted.
    const bool direct = recipe.pixels == AV_PIX_FMT_BGR0;
    const int width = screenWidth * factor, height = screenHeight * factor;
    bytesPerPixel = direct ? 4 : 3;
    rgb->format = direct ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB24;
    rgb->colorspace = codec->colorspace;
    rgb->color_range = codec->color_range;
    rgb->width = width;
    rgb->height = height;
    int code = av_frame_get_buffer(rgb, 0);
    if (code < 0) {
        error = libraryError("cannot start the video", code);
        return false;
    }
    for (std::size_t index = 0; index < colours.size(); ++index) {
        const RgbColour& colour = screenPalette[index];
        colours[index] = direct ? std::array<std::uint8_t, 4>{colour.blue, colour.green, colour.red, 0}
                                : std::array<std::uint8_t, 4>{colour.red, colour.green, colour.blue, 0};
    }
    if (direct) return true;
    frame = av_frame_alloc();
    if (!frame) {
        error = "cannot start the video: out of memory";
        return false;
    }
    frame->format = recipe.pixels;
    frame->width = width;
    frame->height = height;
    frame->colorspace = codec->colorspace;
    frame->color_range = codec->color_range;
    if ((code = av_frame_get_buffer(frame, 0)) < 0) {
        error = libraryError("cannot start the video", code);
        return false;
    }
    // Point sampling for the chroma: at an even factor each 2 x 2 chroma block lies within one
    // surface pixel, so no colour bleeds into its neighbours.
    convert = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, recipe.pixels, SWS_POINT | SWS_ACCURATE_RND,
                             nullptr, nullptr, nullptr);
    if (!convert) {
        error = "cannot start the video: no colour conversion to the encoder's format";
        return false;
    }
    sws_setColorspaceDetails(convert, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    return true;
}

// Enlarges, converts if needed, and encodes one surface. pictures goes up only after success, so
// it is both the count so far and the next time stamp.
bool VideoStream::addPicture(const Screen& screen, std::string& error) {
    Encoder& e = *encoder;
    // The encoder may still hold a reference to the last picture's buffer. This call then provides
    // another buffer, so that the held picture is not overwritten.
    int code = av_frame_make_writable(e.rgb);
    if (code < 0) {
        error = libraryError("cannot encode the video", code);
        return false;
    }
    const int width = screenWidth * e.factor;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * e.bytesPerPixel;
    for (int y = 0; y < screenHeight; ++y) {
        // The first of the factor output rows for surface row y: at factor 4, y = 2 starts at
        // output row 8.
        std::uint8_t* row = e.rgb->data[0] + static_cast<std::ptrdiff_t>(y) * e.factor * e.rgb->linesize[0];
        const std::uint8_t* from = screen.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        std::uint8_t* to = row;
        for (int x = 0; x < screenWidth; ++x) {
            // The mask keeps the index within the 16 colours whatever the upper bits hold.
            const auto& colour = e.colours[from[x] & 15];
            for (int copy = 0; copy < e.factor; ++copy, to += e.bytesPerPixel)
                std::copy_n(colour.data(), e.bytesPerPixel, to);
        }
        // The finished row is repeated below itself factor - 1 times, so at factor 1 nothing is
        // copied. The row padding is left out.
        for (int copy = 1; copy < e.factor; ++copy) std::copy_n(row, rowBytes, row + copy * e.rgb->linesize[0]);
    }
    AVFrame* encoded = e.rgb;
    if (e.convert) {
        if ((code = av_frame_make_writable(e.frame)) < 0) {
            error = libraryError("cannot encode the video", code);
            return false;
        }
        sws_scale(e.convert, e.rgb->data, e.rgb->linesize, 0, e.rgb->height, e.frame->data, e.frame->linesize);
        encoded = e.frame;
    }
    encoded->pts = pictures;
    if (!e.encode(encoded, error)) return false;
    ++pictures;
    return true;
}

// Draining comes first, because the trailer describes packets that must already have reached the
// muxer.
bool VideoStream::finish(std::string& error) {
    Encoder& e = *encoder;
    if (!e.encode(nullptr, error)) return false;
    const int code = av_write_trailer(e.format);
    if (code < 0) {
        error = libraryError("cannot finish the video", code);
        return false;
    }
    avio_flush(e.io);
    // avio_flush returns nothing; a failed write shows only in the context's error field. The
    // FILE's own buffer is left for the caller to flush.
    if (e.io->error < 0) {
        error = libraryError("cannot write the video", e.io->error);
        return false;
    }
    return true;
}

}  // namespace whirl
