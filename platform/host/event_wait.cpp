#include "platform/host/event_wait.h"

#include <poll.h>
#include <unistd.h>

#include "platform/host/break_checking.h"

namespace whirl {

Woken waitForSources(const WaitSources& sources) {
    pollfd watched[4] = {{sources.standardInput ? STDIN_FILENO : -1, POLLIN, 0},
                         {sources.display, POLLIN, 0},
                         {sources.picture, POLLIN, 0},
                         {endSignalDescriptor(), POLLIN, 0}};
    if (::poll(watched, 4, sources.timeoutMilliseconds) <= 0) return Woken::other;
    // The end of the input and a closed descriptor show as well: the read then tells which.
    if (watched[0].revents != 0) return Woken::input;
    if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Woken::displayLost;
    if (watched[1].revents != 0) return Woken::display;
    if (watched[2].revents != 0) return Woken::picture;
    return Woken::other;
}

}  // namespace whirl
