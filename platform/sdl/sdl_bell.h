#pragma once
// The console bell: a short square-wave tone through SDL audio, queued so that the program
// never waits for it. The screen never changes.
//  - The audio device opens at the first bell, with whatever the sound libraries say about it
//    kept off standard error. Without one, the bell is the BEL byte on standard error when that
//    is a terminal, and nothing otherwise.
//  - A bell while a whole tone is still waiting adds nothing, so a burst of bells cannot pile
//    up into a long delay.
#include <SDL.h>

#include <array>
#include <cstdint>

namespace whirl {

constexpr int bellSampleRate = 48000;
constexpr int bellFrequency = 800;
constexpr int bellSampleCount = bellSampleRate / 5;  // 0.2 s
constexpr std::int16_t bellAmplitude = 6000;         // of 32767: a modest volume

// One tone: mono, signed 16-bit samples in the machine's byte order.
using BellTone = std::array<std::int16_t, bellSampleCount>;
const BellTone& bellTone();

struct SdlBell {
    SDL_AudioDeviceID device = 0;
    bool unavailable = false;  // opening failed once; not tried again
};

void soundBell(SdlBell& bell);
// Closes the device, cutting off a tone still playing. Safe when nothing is open.
void closeBell(SdlBell& bell);

}  // namespace whirl
