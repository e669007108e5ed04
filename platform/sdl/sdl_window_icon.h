#pragma once
// The window's icon, for task bars and window switchers (_NET_WM_ICON under X): the desktop
// entry's 48-pixel icon, embedded in the program at build time. A window without it keeps none.
struct SDL_Window;

namespace whirl {

void setWindowIcon(SDL_Window* window);

}  // namespace whirl
