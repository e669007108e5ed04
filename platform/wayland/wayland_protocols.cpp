// The interfaces of the Wayland protocols that wayland-scanner generates at build time (see
// CMakeLists.txt), compiled as C++. The headers come first: after their extern declarations the
// generated constants keep external linkage, where a constant of its own would be file-local in
// C++.
#include "fractional-scale-v1-client-protocol.h"
#include "layer-shell-client-protocol.h"
#include "viewporter-client-protocol.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "fractional-scale-v1-protocol.c"
#include "layer-shell-protocol.c"
#include "viewporter-protocol.c"
#pragma GCC diagnostic pop
