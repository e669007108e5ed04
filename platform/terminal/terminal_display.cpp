#include "platform/terminal/terminal_display.h"

#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/break_checking.h"
#include "platform/host/local_time.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/refresh_schedule.h"
#include "platform/host/segment_pacing.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_kitty.h"
#include "platform/terminal/terminal_session.h"
#include "services/keyboard.h"

extern char** environ;

namespace whirl {

namespace {

constexpr std::int64_t millisecond = 1000000;
constexpr std::int64_t pictureInterval = nanosecondsPerSecond / picturesPerSecond;
constexpr std::int64_t answerWait = 500 * millisecond;  // for the terminal's answers at the start
constexpr std::int64_t noticeTime = 3 * nanosecondsPerSecond;
constexpr int waitSliceMilliseconds = 50;                                             // how soon a wait sees a signal
constexpr std::string_view beginPicture = "\x1b[?2026h", endPicture = "\x1b[?2026l";  // mode 2026

volatile std::sig_atomic_t resized = 0;
extern "C" void noteResize(int) { resized = 1; }

bool isTerminalDescriptor(int descriptor) { return isatty(descriptor) == 1; }

// The kitty protocol or iTerm2 images where libchafa knows the terminal to show them.
std::optional<PictureMode> imageModeOfTerminal() {
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    std::optional<PictureMode> mode;
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        mode = PictureMode::kitty;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        mode = PictureMode::iterm2;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        mode = PictureMode::sixel;
    chafa_term_info_unref(info);
    return mode;
}

// tmux or GNU screen, by their own variables or the terminal type they set.
bool insideAMultiplexer() {
    const char* term = std::getenv("TERM");
    const std::string_view type = term ? term : "";
    return std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr || type.starts_with("tmux") ||
           type.starts_with("screen");
}

}  // namespace

bool standardStreamsAreATerminal() { return isTerminalDescriptor(STDIN_FILENO) && isTerminalDescriptor(STDOUT_FILENO); }

struct TerminalDisplay::Impl {
    TerminalSettings settings;
    TerminalSession session;
    std::unique_ptr<TerminalPicture> picture;
    TerminalKeyDecoder decoder;
    std::vector<KeyPress> presses;  // decoded, not yet in the queue
    const Screen* surface = nullptr;
    TerminalGrid grid;
    TerminalTraits traits;
    TerminalCounts counts;

    int writeDescriptor = -1;  // the output, not blocking (the session's)
    std::string pending;       // bytes for the terminal; only whole sequences are added
    std::size_t sent = 0;
    bool outputLost = false;
    bool inputEnded = false;

    SegmentPacer pacer;
    PumpGate pumpGate;
    std::int64_t lastPicture = 0;
    std::int64_t pictureCost = 0;  // how long the last picture took to make
    std::int64_t noticeUntil = 0;
    bool noticeWritten = false;
    BreakChecking breakChecking{Interrupt::endsTheProgram};
    struct sigaction formerResize {
    }, formerPipe{};

    bool open(const Screen& screen);
    void close();
    TerminalGrid measure() const;
    void askTheTerminal();
    PictureMode chooseMode() const;
    void readInput(int timeoutMilliseconds);
    void deliver(KeyboardQueue& queue);
    void service(std::int64_t now, bool pictureNow);
    void flush();
    void writeNotice();
};

TerminalGrid TerminalDisplay::Impl::measure() const {
    TerminalGrid measured = grid;
    winsize size{};
    if (ioctl(settings.output, TIOCGWINSZ, &size) == 0 || ioctl(settings.input, TIOCGWINSZ, &size) == 0) {
        if (size.ws_col > 0 && size.ws_row > 0) {
            measured.columns = size.ws_col;
            measured.rows = size.ws_row;
        }
        if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
            measured.cellWidth = size.ws_xpixel / std::max(measured.columns, 1);
            measured.cellHeight = size.ws_ypixel / std::max(measured.rows, 1);
        }
    }
    return measured;
}

// Unless known, the cell size; whether the terminal holds a picture back until it is whole
// (DECRQM for mode 2026), its name and version (XTVERSION), and the device attributes (whether
// sixel is shown). Every terminal answers the attributes, and answers come in order: once they
// are in, so is the rest.
void TerminalDisplay::Impl::askTheTerminal() {
    if (!session.rawMode()) return;
    std::string questions;
    if (grid.cellWidth == 0) questions += "\x1b[16t";
    questions += "\x1b[?2026$p\x1b[>q\x1b[c";
    pending += questions;
    flush();
    const std::int64_t until = monotonicNow() + answerWait;
    for (std::int64_t now = monotonicNow(); now < until && !decoder.answers.attributes && !inputEnded;
         now = monotonicNow())
        readInput(static_cast<int>(std::max<std::int64_t>((until - now) / millisecond, 1)));
    if (grid.cellWidth == 0 && decoder.answers.cellWidth > 0) {
        grid.cellWidth = decoder.answers.cellWidth;
        grid.cellHeight = decoder.answers.cellHeight;
    }
    traits.imageEdits = decoder.answers.version.rfind("kitty(", 0) == 0;
    traits.synchronizedOutput = decoder.answers.synchronizedOutput;
}

PictureMode TerminalDisplay::Impl::chooseMode() const {
    if (settings.mode) return *settings.mode;
    // A multiplexer shows its own screen: the outer terminal's images (which the environment may
    // still name) do not get through it, and only its own answer tells whether sixel does.
    if (insideAMultiplexer())
        return decoder.answers.attributes && decoder.answers.sixel ? PictureMode::sixel : PictureMode::symbols;
    const std::optional<PictureMode> known = imageModeOfTerminal();
    if (known && *known != PictureMode::sixel) return *known;
    // A terminal that answered tells the truth about sixel; libchafa's guess counts otherwise.
    if (decoder.answers.attributes ? decoder.answers.sixel : known == PictureMode::sixel) return PictureMode::sixel;
    return PictureMode::symbols;
}

bool TerminalDisplay::Impl::open(const Screen& screen) {
    surface = &screen;
    session.open(settings.input, settings.output);
    writeDescriptor = session.writer();

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = noteResize;
    sigaction(SIGWINCH, &action, &formerResize);
    // A terminal or pipe that went away shows up as a failed write.
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, &formerPipe);
    resized = 0;

    if (settings.grid) {
        grid = *settings.grid;
        traits.imageEdits = true;
    } else {
        grid = measure();
        askTheTerminal();
    }
    if (settings.traits) traits = *settings.traits;
    const PictureMode mode = chooseMode();
    // A picture cut off at the end must not hold back what the shell shows next.
    std::string leaving = traits.synchronizedOutput ? std::string(endPicture) : std::string();
    if (mode == PictureMode::kitty) leaving += kittyImageRemoval;
    session.leaveWith(leaving);
    picture = std::make_unique<TerminalPicture>(mode, traits);
    picture->layOut(grid);
    const std::int64_t now = monotonicNow();
    if (!settings.notice.empty()) noticeUntil = now + noticeTime;
    service(now, true);
    // Keys typed before the start are the first ones polled.
    readInput(0);
    return true;
}

void TerminalDisplay::Impl::close() {
    if (!session.isOpen()) return;
    // What was sent so far ends whole, unless the terminal stopped taking it.
    session.close(std::string_view(pending).substr(sent));
    pending.clear();
    sent = 0;
    writeDescriptor = -1;
    sigaction(SIGWINCH, &formerResize, nullptr);
    sigaction(SIGPIPE, &formerPipe, nullptr);
    picture.reset();
    surface = nullptr;
}

void TerminalDisplay::Impl::flush() {
    while (sent < pending.size() && !outputLost) {
        const ssize_t written = ::write(writeDescriptor, pending.data() + sent, pending.size() - sent);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            counts.bytesSent += static_cast<std::uint64_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            session.noteCutOff(sent > 0);
            return;
        } else {
            outputLost = true;
        }
    }
    session.noteCutOff(false);
    pending.clear();
    sent = 0;
}

void TerminalDisplay::Impl::readInput(int timeoutMilliseconds) {
    if (inputEnded) return;
    pollfd in{settings.input, POLLIN, 0};
    if (poll(&in, 1, timeoutMilliseconds) <= 0) return;
    char bytes[512];
    const ssize_t got = ::read(settings.input, bytes, sizeof bytes);
    if (got > 0)
        decoder.feed(std::string_view(bytes, static_cast<std::size_t>(got)), monotonicNow(), presses);
    else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        inputEnded = true;  // the terminal hung up, or the input ended
}

void TerminalDisplay::Impl::deliver(KeyboardQueue& queue) {
    decoder.expire(monotonicNow(), presses);
    for (const KeyPress press : presses) queue.push(press);
    presses.clear();
    if (inputEnded || endWasRequested()) queue.endRequested = true;
}

void TerminalDisplay::Impl::writeNotice() {
    pending += "\x1b[" + std::to_string(grid.rows) + ";1H\x1b[0;40m\x1b[2K\x1b[0;97;40m";
    if (noticeUntil != 0) pending += settings.notice.substr(0, static_cast<std::size_t>(std::max(grid.columns - 1, 0)));
    pending += "\x1b[0m";
}

// Keeps the terminal up to date: a new layout after a resize, the rest of the last picture,
// then a new one when it is due (or asked for) and the terminal has taken the last.
void TerminalDisplay::Impl::service(std::int64_t now, bool pictureNow) {
    if (!picture) return;
    flush();
    if (sent < pending.size()) {
        if (now - lastPicture >= pictureInterval) {
            ++counts.picturesLeftOut;
            lastPicture = now;
        }
        return;
    }
    if (resized && !settings.grid) {
        resized = 0;
        const TerminalGrid measured = measure();
        if (!(measured == grid)) {
            grid = measured;
            picture->layOut(grid);
            pending += "\x1b[0;40m\x1b[2J\x1b[0m";
            pictureNow = true;
        }
    }
    if (now - lastPicture < 2 * pictureCost || (!pictureNow && now - lastPicture < pictureInterval)) return;
    const std::size_t start = pending.size();
    if (traits.synchronizedOutput) pending += beginPicture;
    if (noticeUntil != 0 && now >= noticeUntil) {
        noticeUntil = 0;
        writeNotice();  // blanks the row
        picture->forget();
    }
    if (picture->draw(*surface, pending)) ++counts.picturesSent;
    pictureCost = monotonicNow() - now;
    if (noticeUntil != 0 && !noticeWritten) {
        writeNotice();
        noticeWritten = true;
    }
    if (traits.synchronizedOutput) {
        if (pending.size() == start + beginPicture.size())
            pending.resize(start);
        else
            pending += endPicture;
    }
    lastPicture = now;
    flush();
}

TerminalDisplay::TerminalDisplay(TerminalSettings settings) : impl(std::make_unique<Impl>()) {
    impl->settings = std::move(settings);
}

TerminalDisplay::~TerminalDisplay() {
    closeDisplay();
    restoreBreakChecking();
}

bool TerminalDisplay::openDisplay(const Screen& screen, std::string&) {
    if (impl->picture) {
        impl->surface = &screen;
        return true;
    }
    return impl->open(screen);
}

void TerminalDisplay::closeDisplay() { impl->close(); }

void TerminalDisplay::pumpEvents(KeyboardQueue& queue) {
    if (endWasRequested()) queue.endRequested = true;
    if (!impl->picture) return;
    if (!impl->presses.empty()) impl->deliver(queue);
    const std::optional<PumpTurn> turn = impl->pumpGate.turn(monotonicNow);
    if (!turn) return;
    impl->readInput(0);
    impl->deliver(queue);
    // A step of the pacing is a picture's worth of drawing.
    impl->service(turn->now, turn->stepEnded);
}

void TerminalDisplay::waitForKey(KeyboardQueue& queue) {
    if (!impl->picture) {
        queue.endRequested = true;
        return;
    }
    // The surface cannot change while the program waits: one picture now shows the prompt's cursor.
    impl->service(monotonicNow(), true);
    while (queue.empty() && !queue.endRequested) {
        std::int64_t slice = std::int64_t{waitSliceMilliseconds} * millisecond;
        const std::int64_t now = monotonicNow();
        if (impl->decoder.deadline() != 0)
            slice = std::min(slice, std::max<std::int64_t>(impl->decoder.deadline() - now, 0));
        if (impl->sent < impl->pending.size()) {
            pollfd out{impl->writeDescriptor, POLLOUT, 0};
            poll(&out, 1, 0);
            if (out.revents & POLLOUT) slice = 0;
        }
        impl->readInput(static_cast<int>(slice / millisecond) + (slice > 0 ? 1 : 0));
        impl->deliver(queue);
        impl->service(monotonicNow(), impl->sent < impl->pending.size() || impl->noticeUntil != 0);
    }
    impl->pumpGate.waited(monotonicNow());
}

void TerminalDisplay::pace(int segments) {
    impl->counts.segmentsPaced += segments;
    impl->pumpGate.paced(sleepThroughStep(impl->pacer, segments));
}

void TerminalDisplay::soundBell() {
    if (!impl->picture) return;
    impl->pending += '\a';
    impl->flush();
}

TimeOfDay TerminalDisplay::timeOfDay() { return impl->settings.clock ? *impl->settings.clock : localTimeOfDay(); }

void TerminalDisplay::disableBreakChecking() { switchBreakCheckingOff(impl->breakChecking); }
void TerminalDisplay::restoreBreakChecking() { whirl::restoreBreakChecking(impl->breakChecking); }

PictureMode TerminalDisplay::mode() const { return impl->picture ? impl->picture->mode() : PictureMode::symbols; }
const TerminalCounts& TerminalDisplay::counts() const { return impl->counts; }

}  // namespace whirl
