#include "platform/sdl/sdl_renderer_choice.h"

#include <SDL.h>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace whirl {

namespace {

// Whether the renderer's OpenGL is a rasteriser running on the processor (no graphics card).
bool rasterisesOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).rfind("opengl", 0) != 0) return false;
    constexpr unsigned glRenderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const unsigned char* name = getString(glRenderer);
    if (name == nullptr) return false;
    const std::string_view text(reinterpret_cast<const char*>(name));
    for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (text.find(software) != std::string_view::npos) return true;
    return false;
}

// Whether the machine has a device that OpenGL can draw on: a DRM device, the NVIDIA driver's or
// WSL's. Without one OpenGL can only be a rasteriser on the processor.
bool hasGraphicsDevice() {
#ifdef __linux__
    for (const char* device : {"/dev/nvidia0", "/dev/dxg"})
        if (access(device, F_OK) == 0) return true;
    DIR* devices = opendir("/dev/dri");
    if (devices == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(devices)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with("card") || name.starts_with("renderD")) found = true;
    }
    closedir(devices);
    return found;
#else
    return true;
#endif
}

}  // namespace

// SDL falls back to drivers that draw where nobody can see it; they count only when asked for.
bool showsNothing(std::string_view driver) {
    for (std::string_view invisible : {"offscreen", "dummy", "evdev"})
        if (driver.size() == invisible.size() && strncasecmp(driver.data(), invisible.data(), driver.size()) == 0)
            return true;
    return false;
}

bool namedByUser(std::string_view driver) {
    const char* variable = std::getenv("SDL_VIDEODRIVER");
    if (variable == nullptr) return false;
    std::string_view names(variable);
    while (!names.empty()) {
        std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        if (name.size() == driver.size() && strncasecmp(name.data(), driver.data(), name.size()) == 0) return true;
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return false;
}
bool drawsOnTheProcessor() { return SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && !hasGraphicsDevice(); }

// The accelerated renderer where there is a graphics card. Otherwise SDL's software renderer,
// drawing straight into the window system's image: a rasteriser on the processor keeps every core
// busy for one small picture, and merely trying OpenGL loads some 70 MB of libraries that stay.
// A renderer that the user names is taken as it comes.
SDL_Renderer* createRenderer(SDL_Window* window) {
    const bool named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (named || hasGraphicsDevice()) {
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer == nullptr) return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (named || !rasterisesOnTheProcessor(renderer)) return renderer;
        SDL_DestroyRenderer(renderer);
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) return renderer;
    // The video driver gives the window no image of its own (Wayland): OpenGL is the only way.
    return SDL_CreateRenderer(window, -1, 0);
}

bool prefersWayland() {
    const char* session = std::getenv("WAYLAND_DISPLAY");
    return session != nullptr && *session != '\0' && std::getenv("SDL_VIDEODRIVER") == nullptr;
}

namespace {

// Whether SDL may open the window on its Wayland driver: the user's list names it, or without a
// list, a Wayland session or no X server (SDL then tries the compositor's usual socket).
bool mayOpenOnWayland() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return namedByUser("wayland");
    const char* session = std::getenv("WAYLAND_DISPLAY");
    const char* x = std::getenv("DISPLAY");
    return (session != nullptr && *session != '\0') || x == nullptr || *x == '\0';
}

}  // namespace

void prepareHints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A Wayland session's own display before its X server (SDL's own order is the other way).
    if (prefersWayland()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    // Without a graphics card any OpenGL here rasterises on the processor: one thread beside the
    // program's own is plenty for one small picture, where the rasteriser's own choice keeps every
    // core busy with it. SDL readies every Wayland window for OpenGL as it makes it, and the
    // rasteriser counts its threads then, before the window knows whether the compositor's shared
    // memory will do instead. On X without a graphics card OpenGL comes only when named.
    if (!hasGraphicsDevice() && (mayOpenOnWayland() || SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr))
        setenv("LP_NUM_THREADS", "1", 0);
    // The compositor and the window manager find the desktop entry, and its icon, by this name,
    // whatever the program file is called. SDL 2 reads the variables, SDL 3 (under SDL 2's
    // compatibility layer) the hint.
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", applicationId, 0);
    setenv("SDL_VIDEO_X11_WMCLASS", applicationId, 0);
    SDL_SetHintWithPriority("SDL_APP_ID", applicationId, SDL_HINT_DEFAULT);
}

int startVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return 0;
    if (!prefersWayland()) return -1;
    // Neither the Wayland session nor its X server answers: whatever else SDL finds.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace whirl
