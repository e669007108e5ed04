/*
 * Picks the video format by comparing the lower-cased text after the path's last dot with three
 * known extensions.
 */
#include "programs/whirl-capture/video_format.h"

#include <cctype>
#include <string>

namespace whirl {

std::optional<VideoFormat> videoFormatOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // A dot in a directory name does not count: out.mp4/clip has a slash after its last dot and
    // gives nothing.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
    std::string extension(path.substr(dot + 1));
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mp4") return VideoFormat::mp4;
    if (extension == "webm") return VideoFormat::webm;
    if (extension == "mkv") return VideoFormat::mkv;
    return std::nullopt;
}

}  // namespace whirl
