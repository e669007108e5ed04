/*
 * Makes the names of temporary files and recognises them again in a later run. Making and
 * recognising share the marker and the same cutting of long names, so a change to one must be
 * matched in the other or leftovers will no longer be found. The process number in the name
 * decides whether a file found in the folder is abandoned.
 */
#include "programs/whirl-capture/temporary_names.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>

namespace whirl {

namespace {

// Shared by all outputs of the process; atomic, so that two threads never draw the same number.
std::atomic<unsigned> temporaryCounter{0};
constexpr std::string_view marker = ".tmp-";

std::string folderOf(const std::filesystem::path& target) { return target.parent_path().string(); }

// The output's name, cut so that the suffix fits, never inside a UTF-8 sequence.
std::string_view baseFor(std::string_view name, std::size_t suffixLength, std::size_t longest) {
    if (name.size() + suffixLength <= longest) return name;
    // With a limit of 255 and the 11 bytes of ".tmp-1234-0", 244 bytes of the name are kept. If
    // the byte at the cut continues a character, the cut moves back to that character's start.
    std::size_t keep = longest > suffixLength ? longest - suffixLength : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep);
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process that made `entry` as a temporary file of `name`, or 0 when it is not one.
pid_t makerOf(std::string_view entry, std::string_view name, std::size_t longest) {
    // Read from the right, since the output's name may itself contain dashes: "a-b.gif.tmp-1234-7"
    // yields 7, then 1234, then the marker, and leaves "a-b.gif".
    const std::size_t counterStart = entry.rfind('-');
    if (counterStart == std::string_view::npos || counterStart == 0 || !allDigits(entry.substr(counterStart + 1)))
        return 0;
    const std::size_t pidStart = entry.rfind('-', counterStart - 1);
    // Also ensures that the unsigned subtraction for markerStart cannot wrap.
    if (pidStart == std::string_view::npos || pidStart + 1 < marker.size()) return 0;
    const std::string_view digits = entry.substr(pidStart + 1, counterStart - pidStart - 1);
    // Beyond nine digits no process number fits.
    if (!allDigits(digits) || digits.size() > 9) return 0;
    const std::size_t markerStart = pidStart + 1 - marker.size();
    if (entry.substr(markerStart, marker.size()) != marker) return 0;
    // The suffix length is taken from the entry itself, so the name is cut exactly as it was when
    // the entry was made.
    if (entry.substr(0, markerStart) != baseFor(name, entry.size() - markerStart, longest)) return 0;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

}  // namespace

std::size_t longestNameIn(const std::string& folder) {
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and where there is no limit; NAME_MAX serves for both.
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

std::string temporaryPathBeside(const std::string& target) {
    const std::filesystem::path path = target;
    const std::string name = path.filename().string();
    const std::string suffix =
        std::string(marker) + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter.fetch_add(1));
    const std::string_view base = baseFor(name, suffix.size(), longestNameIn(folderOf(path)));
    return (path.parent_path() / (std::string(base) + suffix)).string();
}

void removeAbandonedTemporaryFiles(const std::string& target) {
    const std::filesystem::path path = target;
    const std::string folder = folderOf(path);
    const std::string name = path.filename().string();
    const std::size_t longest = longestNameIn(folder);
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    // A folder that cannot be listed only means that nothing is cleaned up.
    if (!entries) return;
    const pid_t own = ::getpid();
    while (const dirent* entry = ::readdir(entries)) {
        // Signal 0 tests for existence without sending anything. Zero is ruled out first, as kill
        // would take it for the whole process group, and errno is read only after kill has failed.
        const pid_t maker = makerOf(entry->d_name, name, longest);
        // Only a process known to be gone: one that exists but is not ours to signal (EPERM)
        // may still be writing.
        if (maker <= 0 || maker == own || ::kill(maker, 0) == 0 || errno != ESRCH) continue;
        const std::string abandoned = (path.parent_path() / entry->d_name).string();
        struct stat status {};
        // lstat does not follow links, so a link or folder that happens to bear such a name stays.
        if (::lstat(abandoned.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(abandoned.c_str());
    }
    ::closedir(entries);
}

}  // namespace whirl
