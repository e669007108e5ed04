/*
 * Builds one tone and, for each bell, queues it on an SDL audio device opened on first use. A
 * device number of 0 means none is open and sends soundBell to the BEL byte instead; a failed
 * opening is remembered in the bell. closeBell gives back the device and the audio subsystem,
 * after which another bell may open them again.
 */
#include "platform/sdl/sdl_bell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace whirl {

namespace {
// 48000 / 800 gives 60 samples a period, 30 high and 30 low.
constexpr int samplesPerPeriod = bellSampleRate / bellFrequency;
constexpr int fadeSamples = bellSampleRate / 400;  // 2.5 ms ramps keep the edges from clicking
static_assert(bellSampleRate % bellFrequency == 0 && samplesPerPeriod % 2 == 0,
              "the square wave needs whole half periods");

BellTone makeTone() {
    BellTone tone{};
    for (int i = 0; i < bellSampleCount; ++i) {
        // The distance to the nearer end: samples 0 and 9599 both give 0, so the tone starts and
        // ends at silence.
        const int fromEdge = i < bellSampleCount - 1 - i ? i : bellSampleCount - 1 - i;
        // The ramp is 120 samples long, so sample 60 has the level 6000 * 60 / 120 = 3000.
        const int level = fromEdge < fadeSamples ? bellAmplitude * fromEdge / fadeSamples : bellAmplitude;
        tone[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(i % samplesPerPeriod < samplesPerPeriod / 2 ? level : -level);
    }
    return tone;
}

// Standard error goes to the null device while it lives. The sound libraries report a missing
// device at length there, a terminal as often as not; the bell's fallback says all that is needed.
class QuietStandardError {
public:
    QuietStandardError() {
        // Text buffered earlier goes out now, while the descriptor still leads to the real
        // standard error.
        std::fflush(stderr);
        saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirected only when a copy was kept, since the destructor could not undo it otherwise.
        if (saved >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
        if (nothing >= 0) close(nothing);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved = -1;
};

bool openDevice(SdlBell& bell) {
    const QuietStandardError quiet;
    // Has to be set before SDL starts, or SDL may install its own handlers for SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = bellSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device needs.
    bell.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (bell.device == 0) {
        // Balances the start above, because closeBell does nothing for a bell without a device.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens a device paused; without this the queued tones would never play.
    SDL_PauseAudioDevice(bell.device, 0);
    return true;
}
}  // namespace

const BellTone& bellTone() {
    static const BellTone tone = makeTone();
    return tone;
}

void soundBell(SdlBell& bell) {
    if (bell.device == 0 && !bell.unavailable && !openDevice(bell)) bell.unavailable = true;
    if (bell.device == 0) {
        // The redirection in openDevice has ended by now, so this tests the real standard error.
        if (isatty(STDERR_FILENO) == 1) {
            const char bel = 7;
            if (write(STDERR_FILENO, &bel, 1) < 0) return;
        }
        return;
    }
    const BellTone& tone = bellTone();
    constexpr Uint32 toneBytes = sizeof(BellTone);
    // A tone is 19200 bytes. A queue of 19199 still takes another, so less than two tones ever
    // wait.
    if (SDL_GetQueuedAudioSize(bell.device) >= toneBytes) return;
    SDL_QueueAudio(bell.device, tone.data(), toneBytes);
}

void closeBell(SdlBell& bell) {
    if (bell.device == 0) return;
    SDL_CloseAudioDevice(bell.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    bell.device = 0;
}

}  // namespace whirl
