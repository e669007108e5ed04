// whirl-capture: runs whirl headless from a key script and writes pictures and its state.
#include "programs/whirl-capture/capture.h"

int main(int argc, char** argv) { return whirl::runCapture(argc, argv); }
