// whirl-saver: the twisting chain of arms as an X screensaver.
#include "platform/host/standard_streams.h"
#include "programs/whirl-saver/saver_program.h"

int main(int argc, char** argv) {
    // Started without one, the display's connection would take its number, and Xlib's messages
    // to standard error would go into it.
    whirl::openNullOnClosedStandardStreams();
    return whirl::runSaverProgram(argc, argv);
}
