// whirl-capture: runs whirl headless from a key script and writes pictures and its state.
#include "platform/host/standard_streams.h"
#include "programs/whirl-capture/capture.h"

int main(int argc, char** argv) {
    // An output file must never take a closed stream's number; `--keys -` or `--state -` on a
    // closed stream still fails as such.
    whirl::openNullOnClosedStandardStreams(whirl::ClosedStreamStandIn::failing);
    return whirl::runCapture(argc, argv);
}
