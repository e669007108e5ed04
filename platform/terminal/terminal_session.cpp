#include "platform/terminal/terminal_session.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace whirl {

namespace {

// Cleared in black, which is what the picture's border and the rows around it show.
constexpr std::string_view takingOver = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0;40m\x1b[2J\x1b[0m";
// ST ends a sixel or an image cut off in the middle; CAN would be lost inside a DCS.
constexpr std::string_view givingBack = "\x1b\\\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr std::array<int, 5> crashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything a handler needs, set up before the handlers are installed.
struct Restore {
    int input = -1;
    int output = -1;
    bool raw = false;
    termios modes{};
    std::array<char, 256> sequence{};
    std::size_t length = 0;
    std::array<struct sigaction, crashSignals.size()> former{};
    volatile std::sig_atomic_t active = 0;
};
Restore restore;
bool exitHandlerInstalled = false;

void writeAll(int descriptor, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(descriptor, bytes, length);
        if (written <= 0) return;  // a full terminal or a closed one: nothing more can be done
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Safe in a signal handler.
void giveBack() {
    if (!restore.active) return;
    restore.active = 0;
    writeAll(restore.output, restore.sequence.data(), restore.length);
    if (restore.raw) tcsetattr(restore.input, TCSANOW, &restore.modes);
}

extern "C" void giveBackOnCrash(int signal) {
    giveBack();
    // The default action, with the signal as the cause of death.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

extern "C" void giveBackAtExit() { giveBack(); }

void setSequence(std::string_view leaving) {
    restore.length = 0;
    const std::string_view parts[] = {leaving, givingBack};
    for (const std::string_view part : parts) {
        const std::size_t room = restore.sequence.size() - restore.length;
        const std::size_t take = part.size() < room ? part.size() : room;
        if (take > 0) std::memcpy(restore.sequence.data() + restore.length, part.data(), take);
        restore.length += take;
    }
}

}  // namespace

void TerminalSession::open(int input, int output) {
    if (opened) return;
    restore.input = input;
    restore.output = output;
    restore.raw = false;
    if (isatty(input) == 1 && tcgetattr(input, &restore.modes) == 0) {
        termios modes = restore.modes;
        modes.c_iflag &=
            ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        restore.raw = tcsetattr(input, TCSANOW, &modes) == 0;
    }
    raw = restore.raw;
    setSequence({});
    for (std::size_t i = 0; i < crashSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = giveBackOnCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(crashSignals[i], &action, &restore.former[i]);
    }
    if (!exitHandlerInstalled) exitHandlerInstalled = std::atexit(giveBackAtExit) == 0;
    restore.active = 1;
    opened = true;
    writeAll(output, takingOver.data(), takingOver.size());
}

void TerminalSession::leaveWith(std::string_view leaving) {
    if (!opened) return;
    restore.active = 0;  // no handler reads the sequence while it changes
    setSequence(leaving);
    restore.active = 1;
}

void TerminalSession::close() {
    if (!opened) return;
    giveBack();
    for (std::size_t i = 0; i < crashSignals.size(); ++i) sigaction(crashSignals[i], &restore.former[i], nullptr);
    opened = false;
    raw = false;
}

}  // namespace whirl
