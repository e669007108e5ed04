// whirl-capture for WebAssembly, run by Node.js: whether a descriptor is a terminal comes from
// Node itself. Emscripten's own answer is yes for the three standard streams, whatever they are,
// which would put the progress line into a redirected standard error.
#include <emscripten.h>

EM_JS(int, whirl_node_is_terminal, (int descriptor), { return require('tty').isatty(descriptor) ? 1 : 0; });

extern "C" int isatty(int descriptor) { return whirl_node_is_terminal(descriptor); }
