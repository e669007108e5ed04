/*
 * Passes one sequence of screens to up to two encoders, as far as the build contains them.
 * Beginning creates an encoder for each file given, each picture goes to those that have not
 * failed, and finishing completes them and reports. The failure strings are both message and stop
 * flag: once one is non-empty its encoder gets no more pictures, while the other carries on.
 */
#include "programs/whirl-capture/recording.h"

#include "programs/whirl-capture/capture_options.h"
#if WHIRL_CAPTURE_WEBP
#include "programs/whirl-capture/webp_writer.h"
#endif
#if WHIRL_CAPTURE_VIDEO
#include "programs/whirl-capture/video_writer.h"
#endif

namespace whirl {

#if !WHIRL_CAPTURE_WEBP
// The unique_ptr members need a complete type where they are destroyed, and the header only
// declares it.
class WebpStream {};
#endif
#if !WHIRL_CAPTURE_VIDEO
class VideoStream {};
#endif

// Defined here rather than in the header, because only here are both stream classes complete.
Recording::Recording() = default;
Recording::~Recording() = default;

bool Recording::begin(const CaptureOptions& options, std::FILE* webpOutput, std::FILE* videoOutput,
                      std::string& error) {
#if WHIRL_CAPTURE_WEBP
    if (webpOutput) {
        webp = std::make_unique<WebpStream>();
        // Kept for finish, which hands it to the encoder; the video encoder takes its file at the
        // start.
        webpFile = webpOutput;
        if (!webp->begin(animationScale(options), error)) {
            error = "--webp: " + error;
            return false;
        }
    }
#endif
#if WHIRL_CAPTURE_VIDEO
    if (videoOutput) {
        video = std::make_unique<VideoStream>();
        // Both dereferences are unchecked: a video file may be given only with options that hold a
        // path whose extension names a known format.
        if (!video->begin(videoOutput, *videoFormatOf(*options.videoPath), animationScale(options), options.videoQuality,
                          error)) {
            error = "--video: " + error;
            return false;
        }
    }
#endif
    (void)options, (void)webpOutput, (void)videoOutput, (void)error;
    return true;
}

void Recording::addPicture(const Screen& screen) {
#if WHIRL_CAPTURE_WEBP
    if (webp && webpFailure.empty()) webp->addPicture(screen, webpFailure);
#endif
#if WHIRL_CAPTURE_VIDEO
    if (video && videoFailure.empty()) video->addPicture(screen, videoFailure);
#endif
    (void)screen;
}

bool Recording::finish(const Screen& screen, std::string& error) {
#if WHIRL_CAPTURE_WEBP
    if (webp) {
        if (webpFailure.empty() && webp->pictureCount() == 0) webp->addPicture(screen, webpFailure);
        if (webpFailure.empty()) webp->finish(webpFile, webpFailure);
        if (!webpFailure.empty()) {
            error = "--webp: " + webpFailure;
            // Returns before the video is finished, so after a false result neither output can be
            // taken as complete.
            return false;
        }
    }
#endif
#if WHIRL_CAPTURE_VIDEO
    if (video) {
        if (videoFailure.empty() && video->pictureCount() == 0) video->addPicture(screen, videoFailure);
        if (videoFailure.empty()) video->finish(videoFailure);
        if (!videoFailure.empty()) {
            error = "--video: " + videoFailure;
            return false;
        }
    }
#endif
    (void)screen, (void)error;
    return true;
}

}  // namespace whirl
