/*
 * Turns the place of a raising call into the block and offset of a report, and throws the fault
 * that carries them.
 */
#include "services/run_time_error.h"

#include <string_view>

namespace whirl {

CallSite callSiteOf(const std::source_location& where) {
    std::string_view file = where.file_name();
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    return callSiteAt(file, where.line());
}

CallSite callSiteAt(std::string_view fileName, std::uint_least32_t line) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : fileName) {
        hash ^= c;
        hash *= 16777619u;
    }
    // 0x04F806CC folds to 0x04F8 ^ 0x06CC = 0x0234; a line above 65535 keeps only its low 16 bits.
    return CallSite{static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu)), static_cast<std::uint16_t>(line)};
}

void raiseFault(int number, std::source_location where) { throw RunTimeError(number, where); }

}  // namespace whirl
