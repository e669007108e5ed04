// The worst error of a lossy video against the lossless one of the same run, for
// bench/capture-outputs: both are decoded by ffmpeg into packed RGB, picture by picture, and the
// largest difference on any channel of any pixel of any picture is printed, with how many
// pictures and pixels are off by more than the bound given (the tests' 42 of 255).
//   whirl_video_error LOSSLESS VIDEO [BOUND]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::FILE* decoded(const std::string& path) {
    const std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - < /dev/null";
    return ::popen(command.c_str(), "r");
}

bool pictureSize(const std::string& path, std::size_t& bytes) {
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                                path + "' < /dev/null";
    std::FILE* probe = ::popen(command.c_str(), "r");
    if (!probe) return false;
    unsigned long width = 0, height = 0;
    const bool read = std::fscanf(probe, "%lu,%lu", &width, &height) == 2;
    ::pclose(probe);
    bytes = width * height * 3;
    return read && bytes > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: whirl_video_error LOSSLESS VIDEO [BOUND]\n", stderr);
        return 2;
    }
    const int bound = argc == 4 ? std::atoi(argv[3]) : 42;
    std::size_t size = 0, other = 0;
    if (!pictureSize(argv[1], size) || !pictureSize(argv[2], other) || size != other) {
        std::fputs("whirl_video_error: the videos cannot be read, or differ in size\n", stderr);
        return 2;
    }
    std::FILE* exact = decoded(argv[1]);
    std::FILE* lossy = decoded(argv[2]);
    if (!exact || !lossy) return 2;
    std::vector<unsigned char> a(size), b(size);
    long pictures = 0, picturesOver = 0, pixelsOver = 0;
    int worst = 0;
    while (std::fread(a.data(), 1, size, exact) == size) {
        if (std::fread(b.data(), 1, size, lossy) != size) {
            std::fputs("whirl_video_error: the video has fewer pictures\n", stderr);
            return 2;
        }
        long over = 0;
        for (std::size_t at = 0; at < size; at += 3) {
            int largest = 0;
            for (std::size_t channel = 0; channel < 3; ++channel)
                largest = std::max(largest, std::abs(a[at + channel] - b[at + channel]));
            worst = std::max(worst, largest);
            over += largest > bound;
        }
        ++pictures;
        pixelsOver += over;
        picturesOver += over > 0;
    }
    ::pclose(exact);
    ::pclose(lossy);
    std::printf("%d %ld %ld %ld\n", worst, pictures, picturesOver, pixelsOver);
    return 0;
}
