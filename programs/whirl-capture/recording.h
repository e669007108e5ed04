#pragma once
// The outputs timed by the program's pace, the WebP and the video: one picture every 1/60 s of
// it, as the window shows them, encoded as they come. A failure is kept and stops that output;
// finish reports it. A run that ends before its first picture still gets one, of the capture
// moment. A build without an output's library never gets here with it: the options refuse it.
#include <cstdio>
#include <memory>
#include <string>

namespace whirl {

struct CaptureOptions;
struct Screen;
class WebpStream;
class VideoStream;

class Recording {
public:
    Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording();

    // Null files: that output is not written. The error names the option.
    bool begin(const CaptureOptions& options, std::FILE* webpFile, std::FILE* videoFile, std::string& error);
    bool active() const { return webp || video; }
    void addPicture(const Screen& screen);
    // Ends both outputs (the WebP is written only now); the error names the option.
    bool finish(const Screen& screen, std::string& error);

private:
    std::unique_ptr<WebpStream> webp;
    std::unique_ptr<VideoStream> video;
    std::FILE* webpFile = nullptr;
    std::string webpFailure, videoFailure;
};

}  // namespace whirl
