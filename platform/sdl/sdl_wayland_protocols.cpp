// The interfaces of the Wayland protocols that wayland-scanner generates at build time (see
// CMakeLists.txt), compiled as C++. The headers come first: after their extern declarations the
// generated constants keep external linkage, where a constant of its own would be file-local in
// C++; g++ then takes the definitions' visibility as a redeclaration's and drops it, which is
// all the same in a program.
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "fractional-scale-v1-protocol.c"
#include "viewporter-protocol.c"
#include "xdg-output-unstable-v1-protocol.c"
#pragma GCC diagnostic pop
