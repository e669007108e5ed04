/*
 * Translates between the text of a link and what a run needs: a clock, a scale setting and a list
 * of key presses. readPatternLink walks the name=value items from left to right and turns commands
 * into key presses, stopping with a problem text at the first bad item. writePatternLink goes the
 * other way, from the recorded commands to the items. Both hold to linkPressLimit, and the order
 * of the command items is the order of the commands.
 */
#include "programs/web/page_link.h"

#include <algorithm>
#include <charconv>

#include "services/key_codes.h"

namespace whirl {

namespace {

// The %XX escapes undone; nothing when one is cut or not hexadecimal.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must lie inside the text: %4 at the end fails, as i + 2 equals the size.
        if (i + 2 >= text.size()) return std::nullopt;
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // from_chars stops at the first character that is not hexadecimal, so %4G ends one short
        // and is refused.
        if (error != std::errc{} || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

// A whole number of at most `digits` decimal digits.
std::optional<int> numberOf(std::string_view text, std::size_t digits) {
    // The digit limit also keeps the sum below from overflowing: callers allow at most 4 digits,
    // so 9999 is the largest value.
    if (text.empty() || text.size() > digits) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// HH:MM:SS.CC, each field two digits, as whirl-capture's --clock takes it.
std::optional<TimeOfDay> clockOf(std::string_view text) {
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
    const auto field = [&](std::size_t at) { return numberOf(text.substr(at, 2), 2); };
    const auto hours = field(0), minutes = field(3), seconds = field(6), hundredths = field(9);
    if (!hours || !minutes || !seconds || !hundredths || *hours > 23 || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    return TimeOfDay{*hours, *minutes, *seconds, *hundredths};
}

// Decimal digits, without the C library's formatting (which the page would otherwise not need).
std::string decimal(std::size_t value) {
    std::string digits;
    // The body runs before the test so that 0 gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

std::string twoDigits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// A value as a note quotes it: a control character (a NUL would end the note) as its %XX escape,
// and no more than the first 40 bytes, so that a long value does not fill the page.
std::string quoted(std::string_view text) {
    constexpr std::size_t shownBytes = 40;
    constexpr char hexDigits[] = "0123456789ABCDEF";
    // end is the first byte left out. If a three-byte character starts at byte 39, text[40] is a
    // continuation byte, so end moves back to 39 and the character is dropped whole.
    std::size_t end = std::min(text.size(), shownBytes);
    // Never in the middle of a UTF-8 sequence.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string out = "'";
    for (const char c : text.substr(0, end)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            out += {'%', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
        else
            out += c;
    }
    return out + (end < text.size() ? "...'" : "'");
}

void pushTimes(std::vector<KeyPress>& presses, std::uint8_t code, int times) {
    for (int i = 0; i < times; ++i) presses.push_back(KeyPress::character(code));
}

}  // namespace

std::optional<PatternLink> readPatternLink(std::string_view fragment, std::string& problem) {
    PatternLink link;
    bool first = true;
    while (!fragment.empty()) {
        const std::size_t end = fragment.find('&');
        const std::string_view item = fragment.substr(0, end);
        fragment = end == std::string_view::npos ? std::string_view{} : fragment.substr(end + 1);
        // Empty items, as from a doubled or trailing &, are skipped and do not count as the first,
        // so a clock may follow a leading &.
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        // Only the value is unescaped, and after the split, so an escaped & or = inside it does
        // not divide the item. A missing '=' and a bad escape both give nothing here.
        const std::optional<std::string> value =
            equals == std::string_view::npos ? std::nullopt : unescaped(item.substr(equals + 1));
        const bool wasFirst = first;
        first = false;
        if (!value) {
            problem = quoted(item) + " is not name=value";
            return std::nullopt;
        }
        if (name == "clock") {
            // A second clock is not the first item, so it is refused with the same message as a
            // late one.
            link.clock = wasFirst ? clockOf(*value) : std::nullopt;
            if (!link.clock) {
                problem = wasFirst ? "the clock " + quoted(*value) + " is not HH:MM:SS.CC" : "the clock must come first";
                return std::nullopt;
            }
        } else if (name == "patterns" || name == "mode") {
            const std::optional<int> times = numberOf(*value, 4);
            if (!times) {
                problem = std::string(name) + " " + quoted(*value) + " is not a count";
                return std::nullopt;
            }
            pushTimes(link.presses, name == "mode" ? characterCode::tab : characterCode::enter, *times);
        } else if (name == "detail") {
            const std::optional<int> detail = numberOf(*value, 3);
            if (!detail || *detail < 10 || *detail > 500) {
                problem = "the detail " + quoted(*value) + " is not 10..500";
                return std::nullopt;
            }
            // The value goes in as typed keys: detail=50 queues space, 5, 0 and Enter, four
            // presses.
            link.presses.push_back(KeyPress::character(characterCode::space));
            for (char c : *value) link.presses.push_back(KeyPress::character(static_cast<std::uint8_t>(c)));
            link.presses.push_back(KeyPress::character(characterCode::enter));
        } else if (name == "whole") {
            const std::optional<int> whole = numberOf(*value, 1);
            if (!whole || *whole > 1) {
                problem = "whole " + quoted(*value) + " is not 0 or 1";
                return std::nullopt;
            }
            link.wholeScales = *whole == 1;
        } else {
            problem = quoted(name) + " is not known";
            return std::nullopt;
        }
        // Checked after each item, so the list can pass the limit by one item's presses at most,
        // up to 9999, before it is refused.
        if (link.presses.size() > static_cast<std::size_t>(linkPressLimit)) {
            problem = "it holds more than " + decimal(linkPressLimit) + " key presses";
            return std::nullopt;
        }
    }
    return link;
}

std::optional<std::string> writePatternLink(const RunRecord& record) {
    const TimeOfDay& clock = record.clock;
    std::string link = "clock=" + twoDigits(clock.hours) + ":" + twoDigits(clock.minutes) + ":" +
                       twoDigits(clock.seconds) + "." + twoDigits(clock.hundredths);
    if (record.wholeScales) link += "&whole=1";
    using Kind = LinkCommand::Kind;
    const std::vector<LinkCommand>& commands = record.commands;
    std::size_t presses = 0;
    // Joins neighbouring commands of one kind into one item: two new patterns and a mode change
    // give &patterns=2&mode=1 and count three presses. Only neighbours are joined, so the order
    // survives.
    for (std::size_t i = 0; i < commands.size();) {
        std::size_t j = i + 1;
        while (j < commands.size() && commands[j].kind == commands[i].kind) ++j;
        if (commands[i].kind == Kind::detail) {
            // Only the last of a run counts, as each clears what the one before left. One that
            // leaves the detail as it was still clears the screen, so it is kept.
            const std::string detail = decimal(static_cast<std::size_t>(commands[j - 1].detail));
            link += "&detail=" + detail;
            // Space and Enter around the digits, as readPatternLink queues them: detail 120 counts
            // 5.
            presses += 2 + detail.size();
        } else {
            link += commands[i].kind == Kind::newPattern ? "&patterns=" : "&mode=";
            link += decimal(j - i);
            presses += j - i;
        }
        i = j;
    }
    // The same limit as the reader's, so a link with too many presses to be read back is not
    // handed out.
    if (presses > static_cast<std::size_t>(linkPressLimit)) return std::nullopt;
    return link;
}

}  // namespace whirl
