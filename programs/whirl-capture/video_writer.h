#pragma once
// A video of the surface at 60 pictures a second, encoded with the FFmpeg libraries as the file's
// extension says:
//  - .mp4: H.264 in 4:2:0, which every browser and phone plays;
//  - .webm: VP9 in 4:2:0;
//  - .mkv: H.264 in RGB at quantiser 0, lossless, so that every decoded picture is the surface
//    exactly.
// Each surface pixel is a factor x factor block; the 4:2:0 colours are BT.709, limited range.
// The pictures are encoded as they come; finish drains the encoder and ends the container.
#include <cstdio>
#include <memory>
#include <string>

#include "programs/whirl-capture/video_format.h"

namespace whirl {

struct Screen;

class VideoStream {
public:
    VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;
    ~VideoStream();

    // Writes to the open file, which must allow seeking back for an .mp4 or .mkv.
    bool begin(std::FILE* file, VideoFormat format, int factor, VideoQuality quality, std::string& error);
    bool addPicture(const Screen& screen, std::string& error);
    bool finish(std::string& error);

    long pictureCount() const { return pictures; }

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder;
    long pictures = 0;
};

}  // namespace whirl
