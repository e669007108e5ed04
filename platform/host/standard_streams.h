#pragma once
// The process's own standard input and output, for the bindings that run as a process with them.
//  - A stream is the console when its descriptor is a terminal.
//  - Started without a terminal: standard input is the null device and the process has no
//    controlling terminal, as when a desktop launcher starts it. From a terminal, input from
//    the null device is an ordinary redirection.
//  - Reading takes one byte straight from the descriptor, unbuffered, so that no byte is read
//    before the program asks for it. A signal that interrupts the wait makes the read return
//    inputInterrupted (the signal handlers are installed without SA_RESTART).
//  - Writing goes through the C library's buffer of standard output. A write that finds the
//    output closed for good (its reader gone: EPIPE) marks it closed; SIGPIPE is ignored from
//    the first write on, so that the program ends in order instead of by the signal.
//  - A standard descriptor that the process was started without (`<&-`) is opened on the null
//    device first thing, before a pipe or file of the program's own can take its number and be
//    read as its input or written as its output. A program that reports a closed stream as the
//    failure it is asks for the null device opened the other way round, so that every read or
//    write of the stream still fails as on a closed one.
#include <string_view>

#include "services/platform.h"

namespace whirl {

enum class ClosedStreamStandIn { usable, failing };
void openNullOnClosedStandardStreams(ClosedStreamStandIn standIn = ClosedStreamStandIn::usable);
bool isTerminal(StandardStream stream);
bool startedWithoutATerminal();
int readStandardInputByte();
void writeStandardOutputBytes(std::string_view bytes);
void flushStandardOutputBuffer();
bool standardOutputClosed();

}  // namespace whirl
