#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/monotonic_clock.h"

namespace whirl {

namespace {

// Cleared in black, which is what the picture's border and the rows around it show.
constexpr std::string_view takingOver = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0;40m\x1b[2J\x1b[0m";
// ST ends a sixel or an image cut off in the middle (CAN would be lost inside a DCS); it goes
// only where one was, since a terminal may complain of an ST that ends nothing.
constexpr std::string_view endOfSequence = "\x1b\\";
constexpr std::string_view givingBack = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr std::array<int, 5> crashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::int64_t giveUpTime = nanosecondsPerSecond;  // for a terminal that takes nothing

// Everything a handler needs, set up before the handlers are installed.
struct Restore {
    int input = -1;
    int output = -1;
    int writer = -1;  // the output opened anew not to block, else the output itself
    bool ownWriter = false;
    bool raw = false;
    termios modes{};
    std::array<char, 256> sequence{};
    std::size_t length = 0;
    volatile std::sig_atomic_t cutOff = 0;  // the output stopped in the middle of a sequence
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

// Writes as much as the terminal takes by the deadline; false when it did not take it all.
// Safe in a signal handler.
bool writeBy(std::int64_t deadline, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(restore.writer, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const std::int64_t left = deadline - monotonicNow();
        if (left <= 0) return false;
        pollfd out{restore.writer, POLLOUT, 0};
        poll(&out, 1, static_cast<int>(left / nanosecondsPerMillisecond + 1));
    }
    return true;
}

// Safe in a signal handler.
void giveBack(std::string_view unfinished = {}) {
    if (!restore.active) return;
    restore.active = 0;
    if (restore.raw) tcsetattr(restore.input, TCSANOW, &restore.modes);
    const std::int64_t deadline = monotonicNow() + giveUpTime;
    if (!writeBy(deadline, unfinished.data(), unfinished.size())) return;
    if (restore.cutOff && unfinished.empty() && !writeBy(deadline, endOfSequence.data(), endOfSequence.size()))
        return;
    writeBy(deadline, restore.sequence.data(), restore.length);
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
    restore.writer =
        ::open(("/proc/self/fd/" + std::to_string(output)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    restore.ownWriter = restore.writer >= 0;
    if (!restore.ownWriter) restore.writer = output;
    setSequence({});
    restore.cutOff = 0;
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

int TerminalSession::writer() const { return opened ? restore.writer : -1; }

void TerminalSession::leaveWith(std::string_view leaving) {
    if (!opened) return;
    restore.active = 0;  // no handler reads the sequence while it changes
    setSequence(leaving);
    restore.active = 1;
}

void TerminalSession::noteCutOff(bool cut) { restore.cutOff = cut ? 1 : 0; }

void TerminalSession::close(std::string_view unfinished) {
    if (!opened) return;
    giveBack(unfinished);
    for (std::size_t i = 0; i < crashSignals.size(); ++i) sigaction(crashSignals[i], &restore.former[i], nullptr);
    if (restore.ownWriter) ::close(restore.writer);
    restore.writer = -1;
    restore.ownWriter = false;
    opened = false;
    raw = false;
}

}  // namespace whirl
