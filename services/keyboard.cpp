/*
 * Key presses travel from the platform's event pump into a fixed ring, and leave it through a poll
 * or through a wait that sleeps. Each reading function pumps events before it looks at the ring,
 * so that fresh presses and a fresh end request are seen. pollKey acts on an end request itself by
 * ending the program, while waitForKeyPress reports it as a break key and leaves the decision to
 * its caller.
 */
#include "services/keyboard.h"

#include "services/lifecycle.h"
#include "services/platform.h"
#include "services/redirect.h"
#include "services/services.h"

namespace whirl {

bool KeyboardQueue::push(KeyPress press) {
    if (count == capacity) return false;
    // The write slot is derived from first and count: with first 1022 and count 3 the press lands
    // in slot 1025 % 1024 = 1.
    presses[(first + count) % capacity] = press;
    ++count;
    return true;
}

KeyPress KeyboardQueue::pop() {
    KeyPress press = presses[first];
    first = (first + 1) % capacity;
    --count;
    return press;
}

bool isRecognisedExtendedCode(int code) {
    using namespace extendedCode;
    const auto within = [code](std::uint8_t first, std::uint8_t last) { return code >= first && code <= last; };
    return code == ctrlTwo || code == shiftTab || within(altQ, altP) || within(altA, altL) || within(altZ, altM) ||
           within(f1, f10) || within(home, pageUp) || code == left || code == right || within(end, altF12);
}

KeyString pollKey(Services& services) {
    if (!services.flags.consoleInput) {
        // The window still refreshes and can still be closed; its keys are not read.
        services.platform.pumpEvents(services.keyboard);
        if (services.keyboard.endRequested) endProgram(services);
        int byte = readInputByte(services);
        if (byte < 0) endProgram(services);
        return KeyString::character(static_cast<std::uint8_t>(byte));
    }
    KeyboardQueue& queue = services.keyboard;
    services.platform.pumpEvents(queue);
    if (queue.endRequested) endProgram(services);
    while (!queue.empty()) {
        KeyPress press = queue.pop();
        if (press.kind == KeyPress::Kind::character) return KeyString::character(press.code);
        if (press.kind == KeyPress::Kind::extended && isRecognisedExtendedCode(press.code))
            return KeyString::extended(press.code);
    }
    return {};
}

KeyPress waitForKeyPress(Services& services) {
    KeyboardQueue& queue = services.keyboard;
    services.platform.pumpEvents(queue);
    while (queue.empty() && !queue.endRequested) services.platform.waitForKey(queue);
    // An empty queue here means an end request stopped the wait; presses still queued are handed
    // out before it is reported.
    if (queue.empty()) return KeyPress::breakKey();
    return queue.pop();
}

void discardWaitingKeys(Services& services) {
    services.platform.pumpEvents(services.keyboard);
    services.keyboard.clear();
}

}  // namespace whirl
