// The whole program through the headless runner's in-process entry, with a frame budget.
//  - Most inputs are turned into a key script: the first four bytes set the clock, then every
//    byte is a key (the commands and the editing keys are the likeliest) or a short "frames N",
//    and the frames add up to at most frameBudget. The script first sets the detail to 10 so that
//    frames are cheap; typed lines may raise it again.
//  - An input that begins with "#!" is a key script as it stands, which tests the script reader;
//    one whose frames exceed the budget is not run.
// Every run must end or reach its budget (the fuzzer's timeout catches a hang), exit with status
// 0, complain about nothing, and leave a state within the program's ranges; a second run of the
// same script must leave the same state. No run-time error may be reported: no key sequence
// leads the program itself into one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "programs/whirl-capture/capture.h"
#include "programs/whirl-capture/key_script.h"

using namespace whirl;

namespace {

constexpr std::uint64_t frameBudget = 48;

void require(bool condition, const char* what, const std::string& detail = {}) {
    if (!condition) {
        std::fprintf(stderr, "whole program: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

// The keys worth meeting often: the commands, the editor's keys and the break.
constexpr const char* commonKeys[] = {
    "key Esc",    "key Enter",  "key Space",  "key Tab",    "key Backspace",  "key Left",       "key Right",
    "key Home",   "key End",    "key Insert", "key Delete", "key Ctrl+Left",  "key Ctrl+Right", "key Ctrl+End",
    "key Up",     "key F1",     "key Ctrl+T", "key Ctrl+C", "key Ctrl+Break", "key Shift+Tab",  "key Ctrl+U",
    "key Ctrl+J", "key Ctrl+G", "text 5",     "text 0",     "text 1",         "text 12",        "text 500",
    "text &H",    "text E",     "text .",     "text -",
};
static_assert(std::size(commonKeys) == 32);

std::string scriptOf(const std::uint8_t* data, std::size_t size, std::string& clock) {
    auto byteAt = [&](std::size_t index) -> unsigned { return index < size ? data[index] : 0u; };
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", byteAt(0) % 24, byteAt(1) % 60, byteAt(2) % 60,
                  byteAt(3) % 100);
    clock = text;

    std::string script = "key Space\ntext 10\nkey Enter\n";
    std::uint64_t frames = 0;
    for (std::size_t at = 4; at < size; ++at) {
        unsigned byte = data[at];
        if (byte < 32) {
            script += commonKeys[byte];
        } else if (byte < 127) {
            script += "char " + std::to_string(byte);
        } else if (byte < 0xA0) {
            std::uint64_t count = (byte & 3u) + 1;
            if (frames + count > frameBudget) continue;
            frames += count;
            script += "frames " + std::to_string(count);
        } else if (byte < 0xE0) {
            script += std::string(byte < 0xC0 ? "char " : "ext ") + std::to_string(byteAt(++at));
        } else {
            // A few characters in one go, as a typist would give them to the line editor.
            script += "text ";
            for (unsigned count = (byte & 7u) + 1; count > 0 && at + 1 < size; --count) {
                char c = static_cast<char>(data[++at]);
                if (c == '\n' || c == '\r') c = ' ';
                script += c;
            }
        }
        script += '\n';
    }
    if (frames < frameBudget) script += "frames 1\n";
    return script;
}

// The number after "\"name\": " in the state, or the text up to the next comma or brace.
std::string field(const std::string& json, std::string_view name) {
    std::string key = "\"" + std::string(name) + "\": ";
    std::size_t at = json.find(key);
    require(at != std::string::npos, "the state lacks a field", std::string(name));
    at += key.size();
    std::size_t end = json.find_first_of(",}\n", at);
    return json.substr(at, end - at);
}

long numberField(const std::string& json, std::string_view name) { return std::atol(field(json, name).c_str()); }

void checkState(const std::string& json, std::uint64_t frames) {
    long framesCompleted = numberField(json, "framesCompleted");
    require(framesCompleted >= 0 && static_cast<std::uint64_t>(framesCompleted) <= frames + 1,
            "more frames ran than the script allows", json);
    long detail = numberField(json, "detail");
    require(detail == 150 || (detail >= 10 && detail <= 500), "detail outside 10..500", json);
    long lastArm = numberField(json, "lastArm");
    require(lastArm >= 0 && lastArm <= 7, "lastArm outside 0..7", json);
    long baseColour = numberField(json, "baseColour");
    require(baseColour >= 1 && baseColour <= 16 - lastArm, "baseColour outside 1..16 - lastArm", json);
    long steps = numberField(json, "stepsPerFrame");
    require(steps >= 0 && steps <= 500, "stepsPerFrame outside 0..500", json);
    long mode = numberField(json, "traceMode");
    require(mode >= 0 && mode <= 2, "traceMode outside 0..2", json);
    long row = numberField(json, "row"), column = numberField(json, "column");
    require(row >= 1 && row <= 29 && column >= 1 && column <= 81, "the text cursor off the text window", json);
    std::string ending = field(json, "ending");
    require(ending == "\"none\"" || ending == "\"esc\"" || ending == "\"break\"", "the program reported an error",
            json);
}

std::uint64_t framesOf(const KeyScript& script) {
    std::uint64_t frames = 0;
    for (const FramesLine& line : script.framesLines) {
        if (line.count > frameBudget || frames + line.count > frameBudget) return frameBudget + 1;
        frames += line.count;
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string script, clock = "12:34:56.78";
    const bool asItStands = size >= 2 && data[0] == '#' && data[1] == '!';
    if (asItStands) {
        script.assign(reinterpret_cast<const char*>(data), size);
    } else {
        script = scriptOf(data, size, clock);
    }

    std::istringstream parsed(script);
    KeyScript items;
    std::string reason;
    const bool valid = parseKeyScript(parsed, items, reason);
    require(valid || asItStands, "a generated script was refused", reason + "\n" + script);
    std::uint64_t frames = valid ? framesOf(items) : 0;
    if (frames > frameBudget) return -1;  // not worth keeping in the corpus

    std::istringstream in(script);
    std::ostringstream out, err;
    int status = runCapture({"--clock", clock, "--keys", "-", "--state", "-"}, in, out, err);
    if (!valid) {
        std::string complaint = err.str();
        require(status == 2, "a refused script did not give status 2", script);
        require(out.str().empty(), "a refused script wrote a state", script);
        require(!complaint.empty() && complaint.find('\n') == complaint.size() - 1,
                "a refused script did not give exactly one line", complaint);
        return 0;
    }
    require(status == 0, "the run did not give status 0", err.str() + "\n" + script);
    require(err.str().empty(), "the run complained", err.str());
    checkState(out.str(), frames);

    // Nothing of one run reaches the next: the same script gives the same state.
    std::istringstream again(script);
    std::ostringstream secondOut, secondErr;
    runCapture({"--clock", clock, "--keys", "-", "--state", "-"}, again, secondOut, secondErr);
    require(secondOut.str() == out.str(), "the same script gave another state", out.str() + "\n" + secondOut.str());
    return 0;
}
