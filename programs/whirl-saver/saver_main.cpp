// whirl-saver: the twisting chain of arms as an X screensaver.
#include "programs/whirl-saver/saver_program.h"

int main(int argc, char** argv) { return whirl::runSaverProgram(argc, argv); }
