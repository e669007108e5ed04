/*
 * Decides which parts of a window each get a picture: one per monitor when the window covers a
 * screen of several, otherwise the whole window. One `pictureAreas` asks the X server for the
 * window's position, the screen's size and the monitors, then passes them to the other, which only
 * calculates. Monitors come in root coordinates and leave as areas relative to the window.
 */
#include "platform/x11/saver_monitors.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace whirl {

std::vector<WindowArea> screenMonitors(_XDisplay* display, unsigned long root) {
    std::vector<WindowArea> found;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i)
                found.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
            XRRFreeMonitors(monitors);
        }
        if (found.size() >= 2) return found;
    }
    // A single RandR monitor must go, or the Xinerama heads would be added to it.
    found.clear();
    if (XineramaQueryExtension(display, &eventBase, &errorBase) && XineramaIsActive(display)) {
        int count = 0;
        if (XineramaScreenInfo* heads = XineramaQueryScreens(display, &count)) {
            for (int i = 0; i < count; ++i)
                found.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
            XFree(heads);
        }
    }
    if (found.size() < 2) found.clear();
    return found;
}

std::vector<WindowArea> pictureAreas(const WindowArea& windowOnRoot, const WindowArea& root,
                                     const std::vector<WindowArea>& monitors, bool span) {
    const WindowArea whole{0, 0, windowOnRoot.width, windowOnRoot.height};
    // A 1920 x 1080 window on a 3840 x 1080 root fails this and keeps one picture, even if it
    // fills a monitor.
    const bool coversScreen = windowOnRoot.x <= root.x && windowOnRoot.y <= root.y &&
                              windowOnRoot.x + windowOnRoot.width >= root.x + root.width &&
                              windowOnRoot.y + windowOnRoot.height >= root.y + root.height;
    if (span || !coversScreen || monitors.size() < 2) return {whole};
    std::vector<WindowArea> areas;
    for (const WindowArea& monitor : monitors) {
        // Shifts the monitor into the window and clips it there. With the window at x -10, a
        // monitor at x 1920 starts at 1930.
        const int left = std::max(monitor.x - windowOnRoot.x, 0);
        const int top = std::max(monitor.y - windowOnRoot.y, 0);
        const int right = std::min(monitor.x + monitor.width - windowOnRoot.x, whole.width);
        const int bottom = std::min(monitor.y + monitor.height - windowOnRoot.y, whole.height);
        const WindowArea area{left, top, right - left, bottom - top};
        // A monitor outside the window comes out with no width or height, and mirrored monitors
        // give equal areas, of which one is kept.
        if (area.width > 0 && area.height > 0 && std::find(areas.begin(), areas.end(), area) == areas.end())
            areas.push_back(area);
    }
    // Two mirrored monitors leave one area, which may be smaller than the window.
    if (areas.size() < 2) return {whole};
    return areas;
}

// When the server cannot tell the attributes or the position, the whole window is the answer, so
// there is always at least one area.
std::vector<WindowArea> pictureAreas(_XDisplay* display, unsigned long window, int width, int height, bool span) {
    const WindowArea whole{0, 0, width, height};
    if (span) return {whole};
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return {whole};
    const Window root = RootWindowOfScreen(attributes.screen);
    int x = 0, y = 0;
    Window child = 0;
    // The root window needs no translation: its origin is already 0, 0.
    if (window != root && !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return {whole};
    return pictureAreas({x, y, width, height},
                        {0, 0, WidthOfScreen(attributes.screen), HeightOfScreen(attributes.screen)},
                        screenMonitors(display, root), span);
}

}  // namespace whirl
