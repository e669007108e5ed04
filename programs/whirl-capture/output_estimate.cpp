#include "programs/whirl-capture/output_estimate.h"

#include <cstdio>

#include "platform/host/segment_pacing.h"
#include "programs/whirl-capture/capture_options.h"

namespace whirl {

namespace {

// Bytes per GIF image at scale 1, per second of WebP at scale 1 and per second of video at scale 2,
// rounded up from bench/capture-outputs.
constexpr std::uint64_t gifImageBytes = 800;
constexpr std::uint64_t webpSecondBytes = 25'000;
constexpr std::uint64_t videoSecondBytes[] = {90'000, 180'000, 190'000};  // .mp4, .webm, .mkv

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

std::uint64_t estimatedGifBytes(std::uint64_t images, int scale) {
    const std::uint64_t perImage = gifImageBytes * static_cast<std::uint64_t>(16 * scale - 6) / 10;
    return images > UINT64_MAX / perImage ? UINT64_MAX : images * perImage;
}

std::uint64_t estimatedRecordingBytes(const CaptureOptions& options, bool video) {
    if (!options.segmentLimit) return 0;
    const auto seconds = static_cast<std::uint64_t>(*options.segmentLimit / segmentsPerSecond + 1);
    // The WebP grows by about a seventh of its size with each step of the scale, the video about
    // linearly: the encoders store the changes, which are lines, not areas.
    if (!video) return seconds * webpSecondBytes * static_cast<std::uint64_t>(animationScale(options) + 6) / 7;
    const auto scale = static_cast<std::uint64_t>(animationScale(options));
    const auto format = static_cast<std::size_t>(videoFormatOf(options.videoPath.value_or(".mp4")).value());
    return seconds * videoSecondBytes[format] * scale / 2;
}

std::vector<std::string> largeOutputWarnings(const CaptureOptions& options, std::uint64_t framesAskedFor) {
    std::vector<std::string> warnings;
    // A run of a given length may end before the frames asked for: no estimate then.
    if (options.gifPath && !options.segmentLimit) {
        const std::uint64_t images = framesAskedFor / static_cast<std::uint64_t>(options.gifEvery) + 1;
        const std::uint64_t bytes = estimatedGifBytes(images, animationScale(options));
        if (bytes > largeOutputBytes)
            warnings.push_back("--gif: about " + megabytes(bytes) + " (" + std::to_string(images) +
                               " images at scale " + std::to_string(animationScale(options)) +
                               "); a larger --gif-every makes it smaller, or try --video");
    }
    const auto seconds = std::to_string(options.segmentLimit.value_or(0) / segmentsPerSecond);
    if (options.webpPath) {
        const std::uint64_t bytes = estimatedRecordingBytes(options, false);
        if (bytes > largeOutputBytes)
            warnings.push_back("--webp: about " + megabytes(bytes) + " (" + seconds + " s at scale " +
                               std::to_string(animationScale(options)) + "), held in memory until the end");
    }
    if (options.videoPath) {
        const std::uint64_t bytes = estimatedRecordingBytes(options, true);
        if (bytes > largeOutputBytes)
            warnings.push_back("--video: about " + megabytes(bytes) + " (" + seconds + " s at scale " +
                               std::to_string(animationScale(options)) + ")");
    }
    return warnings;
}

}  // namespace whirl
