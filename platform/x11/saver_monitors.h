#pragma once
// Where the screensaver's pictures stand in its window: one on every monitor when the window
// covers the whole screen (the root window, or a daemon's window over all the monitors), so that
// none falls on the seam between two; one across the whole window otherwise, or when asked to
// span the monitors.
//  - The monitors are those XRandR (1.5) lists, when it lists two or more; else Xinerama's heads,
//    when there are two or more (a server that reports its monitors only that way); else the
//    screen is one monitor.
//  - Each area is a monitor's part of the window, in the window's coordinates; a monitor that
//    shows the same part as another (a mirror) counts once.
#include <vector>

#include "platform/host/picture_fit.h"

struct _XDisplay;

namespace whirl {

// The monitors of the window's screen, in root window coordinates; empty when it is one.
std::vector<WindowArea> screenMonitors(_XDisplay* display, unsigned long root);

// The areas of the window of the size given to draw a picture into.
std::vector<WindowArea> pictureAreas(_XDisplay* display, unsigned long window, int width, int height, bool span);

// The same choice from the window's place on the root window and the monitors found.
std::vector<WindowArea> pictureAreas(const WindowArea& windowOnRoot, const WindowArea& root,
                                     const std::vector<WindowArea>& monitors, bool span);

}  // namespace whirl
