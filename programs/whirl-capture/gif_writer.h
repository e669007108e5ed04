#pragma once
// An animated GIF of the surface, written as the images are taken: the 16-colour screen palette,
// looping for ever, every image with the same delay. After the first full image each image holds
// only the rectangle that changed since the previous one, drawn over it (nothing is disposed), so
// every image costs one pass over the surface plus the encoding of what changed. Each surface
// pixel is a factor x factor block of the image.
#include <cstdio>
#include <string>
#include <vector>

struct GifFileType;

namespace whirl {

struct Screen;

class GifStream {
public:
    GifStream() = default;
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;
    ~GifStream();

    // Writes the header and the loop extension to the open file.
    bool begin(std::FILE* file, int delayHundredths, int factor, std::string& error);
    bool addImage(const Screen& screen, std::string& error);
    // Writes the trailer; the file itself stays open.
    bool finish(std::string& error);

    long imageCount() const { return images; }

private:
    GifFileType* gif = nullptr;
    std::vector<unsigned char> previous;
    std::vector<unsigned char> line;
    int delay = 0;
    int factor = 1;
    long images = 0;
};

}  // namespace whirl
