#pragma once
// Warnings, before the run, about an output that is going to be very large: an estimate from the
// frames the script asks for (the GIF) or the run's length (the WebP and the video) and the scale,
// at the rates measured on the program's own animations (bench/capture-outputs). All grow about
// linearly with the scale or slower: the GIF's compression takes the repeated pixels along a row
// in its stride, and the WebP and the video store the changes from picture to picture, lines.
#include <cstdint>
#include <string>
#include <vector>

namespace whirl {

struct CaptureOptions;

// Outputs above this are warned about.
constexpr std::uint64_t largeOutputBytes = 50'000'000;

// One line per output estimated above largeOutputBytes, without the program name.
std::vector<std::string> largeOutputWarnings(const CaptureOptions& options, std::uint64_t framesAskedFor);

// The estimates themselves, in bytes.
std::uint64_t estimatedGifBytes(std::uint64_t images, int scale);
std::uint64_t estimatedRecordingBytes(const CaptureOptions& options, bool video);

}  // namespace whirl
