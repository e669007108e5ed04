/*
 * Grows a set of threads to the number the display asks for, alternating with its serve call on
 * the calling thread until that returns 0, and separately shifts times of day around midnight.
 */
#include "platform/host/program_display.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace whirl {

int runPrograms(ProgramDisplay& display, const ProgramStart& start) {
    std::vector<std::thread> threads;
    std::mutex statusLock;
    int status = 0;
    int settled = 0;  // programs wanted so far, started or not
    for (int wanted = 1; wanted > 0;) {
        try {
            while (static_cast<int>(threads.size()) < wanted) {
                const int index = static_cast<int>(threads.size());
                // Fetched on the calling thread, before the new thread exists, so the programs'
                // threads never call program() themselves.
                Platform* platform = &display.program(index);
                threads.emplace_back([&, index, platform] {
                    const int ended = start(*platform, index);
                    {
                        const std::lock_guard<std::mutex> held(statusLock);
                        status = std::max(status, ended);
                    }
                    display.endPrograms();
                });
            }
        } catch (const std::system_error& error) {
            // Without a thread for it a picture stays black; the ones running go on.
            std::fprintf(stderr, "whirl-saver: cannot start a program for another picture (%s)\n", error.what());
            if (threads.empty()) return 1;
        }
        // Counts a failed start as well, or serve would return at once for the same picture; with
        // 2 of 3 running it gets 3, and a later 4 tries index 2 again.
        settled = std::max(settled, wanted);
        wanted = display.serve(settled);
    }
    // The threads use this function's locals by reference, so all must end before it returns;
    // status then needs no lock.
    for (std::thread& thread : threads) thread.join();
    return status;
}

TimeOfDay laterTimeOfDay(TimeOfDay time, int seconds) {
    constexpr long day = 24L * 60 * 60;
    long at = (time.hours * 60L + time.minutes) * 60L + time.seconds + seconds;
    // The second remainder lifts negative sums: 5 seconds past midnight less 10 gives -5, then
    // 86395, which is 23:59:55.
    at = ((at % day) + day) % day;
    return {static_cast<int>(at / 3600), static_cast<int>(at / 60 % 60), static_cast<int>(at % 60), time.hundredths};
}

}  // namespace whirl
