#pragma once
// A lossless animated WebP of the surface, timed like the video: picture k is shown from
// k / 60 s, its duration the whole milliseconds up to the next picture's start (16 or 17), and
// the animation loops for ever. The pictures are kept, encoded, until finish writes the file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct WebPAnimEncoder;

namespace whirl {

struct Screen;

class WebpStream {
public:
    WebpStream() = default;
    WebpStream(const WebpStream&) = delete;
    WebpStream& operator=(const WebpStream&) = delete;
    ~WebpStream();

    // Each surface pixel a factor x factor block.
    bool begin(int factor, std::string& error);
    // The next picture, shown from pictureCount() / 60 s.
    bool addPicture(const Screen& screen, std::string& error);
    // Ends the last picture's time and writes the whole file to the open stream.
    bool finish(std::FILE* file, std::string& error);

    long pictureCount() const { return pictures; }

private:
    WebPAnimEncoder* encoder = nullptr;
    int factor = 1;
    std::vector<std::uint32_t> argb;
    std::array<std::uint32_t, 16> colours{};
    long pictures = 0;
};

// The start of picture k in whole milliseconds: k * 1000 / 60, rounded down.
constexpr int pictureStartMilliseconds(long picture) { return static_cast<int>(picture * 50 / 3); }

}  // namespace whirl
