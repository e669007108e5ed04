// What the terminal it runs in reports of its size: rows, columns and pixels across and down,
// on one line, for the terminal tests to know where the picture goes.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

int main() {
    winsize size{};
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0) return 1;
    std::printf("%d %d %d %d\n", size.ws_row, size.ws_col, size.ws_xpixel, size.ws_ypixel);
    return 0;
}
