#pragma once
// The video formats by the file's extension, and the quality asked for; known to every build,
// also one without the FFmpeg libraries, so that the options read alike everywhere.
#include <optional>
#include <string_view>

namespace whirl {

enum class VideoFormat { mp4, webm, mkv };
enum class VideoQuality { small, normal, high };

// The format that a file name's extension names (in any case), or nothing.
std::optional<VideoFormat> videoFormatOf(std::string_view path);

}  // namespace whirl
