#pragma once
// An animated GIF of the surface, written as the images are taken: the 16-colour screen palette,
// looping for ever. After the first full image each image holds only the rectangle that changed
// since the previous one, drawn over it (nothing is disposed), so every image costs one pass over
// the surface plus the encoding of what changed. Each surface pixel is a factor x factor block of
// the image.
//
// Timing: either every image has the same delay, or the GIF keeps the run's own pace. Then each
// image is shown for the time that led up to it: its delay is the difference of the moments,
// rounded to hundredths, at which it and the image before it were taken, so that the delays add
// up to the run's time (at 30 images a second: 3, 3, 4, ...). Browsers show a delay below 2
// hundredths as 10, so an image taken sooner than that after the one before is left out, its
// changes going with the next; at the end the image before the last one is left out instead.
// Delays longer than a GIF holds go on in unchanged images.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct GifFileType;

namespace whirl {

struct Screen;

class GifStream {
public:
    GifStream();
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;
    ~GifStream();

    // Writes the header and the loop extension to the open file. No delay: the run's own pace.
    bool begin(std::FILE* file, std::optional<int> delayHundredths, int factor, std::string& error);
    // The surface as it stands `moment` hundredths of a second into the run.
    bool addImage(const Screen& screen, std::int64_t moment, std::string& error);
    // Writes the last image and the trailer; the file itself stays open.
    bool finish(std::string& error);

    long imageCount() const { return images; }

private:
    // Where libgif's bytes go: into `pending`, which reaches the file once the delay in it is settled.
    static int keepBytes(GifFileType* gif, const std::uint8_t* bytes, int length);
    struct Rectangle {
        int left, top, right, bottom;
    };
    // `alsoCovering`: what the image left out before this one changed.
    bool writeImage(const Screen& screen, std::int64_t delay, std::optional<Rectangle> alsoCovering,
                    std::string& error);
    bool writeRectangle(const Screen& screen, Rectangle place, int delay, std::string& error);
    bool writePending(std::string& error);

    GifFileType* gif = nullptr;
    std::FILE* file = nullptr;
    std::vector<unsigned char> previous;
    std::vector<unsigned char> line;
    std::optional<int> fixedDelay;
    int factor = 1;
    long images = 0;
    // The bytes not yet written: those of the last image, until the next one is written, so that
    // it can still be left out; with its place and delay.
    std::vector<std::uint8_t> pending;
    bool lastPending = false;
    Rectangle lastPlace{};
    int lastDelay = 0;
    // The moment up to which the images written so far are shown, and an image taken too soon
    // after them to be shown by itself.
    std::int64_t shownUntil = 0;
    std::unique_ptr<Screen> held;
    std::int64_t heldMoment = 0;
};

}  // namespace whirl
