/*
 * Draws and paces the one line of progress. frameCompleted only counts until framesPerCheck is
 * reached; check then reads the clock, retunes that number and, at most every quarter second,
 * passes a progressLine to show. show overwrites the terminal line and keeps its width in
 * shownLength, which erase needs to blank it. report goes to show without waiting for that
 * interval.
 */
#include "programs/whirl-capture/capture_progress.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace whirl {

namespace {
constexpr auto showInterval = std::chrono::milliseconds(250);
constexpr auto checkInterval = std::chrono::milliseconds(10);
// A clock reading costs about as much as a few segments; the smallest frame has eight.
constexpr std::uint64_t mostFramesPerCheck = 64;

// Rounds up, so 0.2 s still reads 0:01, and 3599.5 s becomes 3600 and so 1:00:00. The cast needs a
// finite value that fits, which progressLine ensures with its bound.
std::string timeLeft(double seconds) {
    const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u", whole / 3600, static_cast<unsigned>(whole / 60 % 60),
                      static_cast<unsigned>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(whole / 60),
                      static_cast<unsigned>(whole % 60));
    return text;
}
}  // namespace

std::string progressLine(std::uint64_t framesCompleted, std::uint64_t framesAskedFor, double framesPerSecond,
                         const char* unit) {
    char text[96];
    std::snprintf(text, sizeof text, "%" PRIu64 "/%" PRIu64 " %s", framesCompleted, framesAskedFor, unit);
    std::string line = text;
    // Without a positive, finite rate there is nothing to divide by, so the counts stand alone.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) return line;
    std::snprintf(text, sizeof text, ", %.0f %s/s", framesPerSecond, unit);
    line += text;
    const double framesLeft =
        framesCompleted < framesAskedFor ? static_cast<double>(framesAskedFor - framesCompleted) : 0;
    // Beyond a million hours the estimate means nothing.
    if (framesLeft / framesPerSecond < 3.6e9) line += ", " + timeLeft(framesLeft / framesPerSecond) + " left";
    return line;
}

std::uint64_t framesAskedFor(const KeyScript& script) {
    std::uint64_t total = 0;
    for (const FramesLine& line : script.framesLines)
        total = line.count > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + line.count;
    return total;
}

CaptureProgress::CaptureProgress(std::ostream& out, std::uint64_t asked, Now clock, const char* counted)
    : terminal(out),
      framesAskedFor(asked),
      now(clock),
      start(clock()),
      lastCheck(start),
      lastShown(start),
      unit(counted) {}

void CaptureProgress::check(std::uint64_t framesCompleted) {
    const Clock::time_point time = now();
    // As many frames between two looks at the clock as take about checkInterval.
    const auto sinceCheck = time - lastCheck;
    // A gap under 5 ms doubles the stride, one over 20 ms scales it down, and in between it stays:
    // 64 frames that took 40 ms become 64 * 10 / 40 = 16. The floor of 1 matters because a stride
    // of 0 could not be doubled back up.
    if (sinceCheck < checkInterval / 2 && framesPerCheck < mostFramesPerCheck)
        framesPerCheck *= 2;
    else if (sinceCheck > checkInterval * 2)
        framesPerCheck = std::max<std::uint64_t>(1, framesPerCheck * checkInterval / sinceCheck);
    framesSinceCheck = 0;
    lastCheck = time;
    if (framesAskedFor == 0 || time - lastShown < showInterval) return;
    lastShown = time;
    // lastShown is never before start, so at least a quarter second has passed here and the
    // division below is not by zero.
    const double seconds = std::chrono::duration<double>(time - start).count();
    show(progressLine(framesCompleted, framesAskedFor, static_cast<double>(framesCompleted) / seconds, unit));
}

void CaptureProgress::show(const std::string& text) {
    std::string line = text;
    const std::size_t length = line.size();
    // A shorter line blanks what is left of the longer one before it.
    if (length < shownLength) line.append(shownLength - length, ' ');
    terminal << '\r' << line;
    terminal.flush();
    // Keeps the widest line since the last erase, as the blanks must cover everything written.
    shownLength = length > shownLength ? length : shownLength;
}

void CaptureProgress::report(const std::string& line) {
    if (now() - start >= showInterval) show(line);
}

void CaptureProgress::erase() {
    if (shownLength == 0) return;
    terminal << '\r' << std::string(shownLength, ' ') << '\r';
    terminal.flush();
    shownLength = 0;
}

}  // namespace whirl
