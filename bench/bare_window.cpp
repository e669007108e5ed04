// The yardstick for the window: a bare SDL window of the given size with a surface, black, and in
// its middle a square in the hub circle's colour (#0000AA), shown at once. It stays until it is
// closed or ended. With --animate it moves the square by a pixel 60 times a second, sending only
// the square's old and new place and reading its events each time: what a window that shows a
// small change 60 times a second costs at least.
//   bare_window [WIDTH HEIGHT [--animate]]
#include <SDL.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 1280, height = argc > 2 ? std::atoi(argv[2]) : 960;
    // The surface in the window system's own image, as the window has it without a graphics card.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (width <= 0 || height <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    if (window == nullptr) return 1;
    SDL_Surface* image = SDL_GetWindowSurface(window);
    if (image == nullptr) return 1;
    SDL_FillRect(image, nullptr, SDL_MapRGB(image->format, 0, 0, 0));
    const SDL_Rect square{width / 2 - 8, height / 2 - 8, 16, 16};
    SDL_FillRect(image, &square, SDL_MapRGB(image->format, 0, 0, 170));
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    if (argc > 3 && std::strcmp(argv[3], "--animate") == 0) {
        const Uint64 start = SDL_GetTicks64();
        for (int picture = 1;; ++picture) {
            while (SDL_PollEvent(&event))
                if (event.type == SDL_QUIT) return 0;
            SDL_Rect areas[2] = {{width / 2 - 8 + (picture - 1) % 64, height / 2 - 8, 16, 16},
                                 {width / 2 - 8 + picture % 64, height / 2 - 8, 16, 16}};
            SDL_FillRect(image, &areas[0], SDL_MapRGB(image->format, 0, 0, 0));
            SDL_FillRect(image, &areas[1], SDL_MapRGB(image->format, 0, 0, 170));
            SDL_UpdateWindowSurfaceRects(window, areas, 2);
            const Uint64 due = start + static_cast<Uint64>(picture) * 1000 / 60, now = SDL_GetTicks64();
            if (due > now) SDL_Delay(static_cast<Uint32>(due - now));
        }
    }
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            SDL_UpdateWindowSurface(window);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
