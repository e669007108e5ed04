// How long a program takes from its start to its first picture on the X display: starts the
// command, looks at the whole screen (the root window) again and again until a pixel of the hub
// circle's colour (#0000AA) shows, prints the milliseconds, then ends the command with SIGTERM.
//   first_picture COMMAND [ARGUMENT ...]
// Exit status 0 with the figure; 1 when the colour never showed within 20 seconds or the display
// cannot be read; 2 for a missing command.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

bool showsHubColour(const XImage* image) {
    for (int y = 0; y < image->height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
        for (int x = 0; x < image->width; ++x)
            if ((row[x] & 0xFFFFFFu) == 0x0000AAu) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_picture COMMAND [ARGUMENT ...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_picture: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    if (!XShmQueryExtension(display) || DefaultDepth(display, screen) != 24) {
        std::fprintf(stderr, "first_picture: the display needs shared memory images and 24-bit colour\n");
        return 1;
    }
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, nullptr, &segment,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr || image->bits_per_pixel != 32) return 1;
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (segment.shmid < 0) return 1;
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    const bool attached = XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) return 1;

    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0) return 1;
    int status = 1;
    for (;;) {
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (elapsed > 20000) {
            std::fprintf(stderr, "first_picture: no picture after 20 s\n");
            break;
        }
        if (XShmGetImage(display, root, image, 0, 0, AllPlanes) && showsHubColour(image)) {
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            status = 0;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "first_picture: %s ended before its first picture\n", argv[1]);
            XShmDetach(display, &segment);
            return 1;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return status;
}
