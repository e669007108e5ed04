#include "services/line_input.h"

#include <string>

#include "services/console.h"
#include "services/services.h"

namespace whirl {

// FIXME: placeholder until the line editor and the number conversion arrive.
Integer inputInteger(Services& services, std::string_view prompt) {
    for (char c : prompt) putCharacter(services, static_cast<std::uint8_t>(c));
    putCharacter(services, '?');
    putCharacter(services, ' ');
    std::string line;
    for (;;) {
        KeyPress press = waitForKeyPress(services);
        if (press.kind != KeyPress::Kind::character) continue;
        if (press.code == 13) break;
        line.push_back(static_cast<char>(press.code));
        putCharacter(services, press.code);
    }
    newLine(services);
    return static_cast<Integer>(std::atoi(line.c_str()));
}

}  // namespace whirl
