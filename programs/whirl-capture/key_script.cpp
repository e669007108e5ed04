/*
 * Turns a key script into the presses and frame counts of a KeyScript, one item per line.
 * parseKeyScript takes bounded lines from readLine, splits off the first word and adds what it
 * stands for; key names go through keyPressNamed, numbers through parseCount. The first bad line
 * ends the parse with its number and a reason, in which quoted makes the offending text printable.
 * Items found before that line remain in the script, so a caller must go by the returned value.
 */
#include "programs/whirl-capture/key_script.h"

#include <array>
#include <cctype>
#include <ios>
#include <limits>
#include <streambuf>

namespace whirl {

namespace {

struct NamedKey {
    std::string_view name;
    KeyPress press;
};

namespace character = characterCode;
namespace extended = extendedCode;

// Names looked up as they stand. F1 to F10 and Ctrl with a letter are computed in keyPressNamed
// instead; F11 and F12 need entries here because that computation stops at 10.
constexpr std::array namedKeys{
    NamedKey{"Esc", KeyPress::character(character::esc)},
    NamedKey{"Enter", KeyPress::character(character::enter)},
    NamedKey{"Space", KeyPress::character(character::space)},
    NamedKey{"Tab", KeyPress::character(character::tab)},
    NamedKey{"Backspace", KeyPress::character(character::backspace)},
    NamedKey{"Up", KeyPress::extended(extended::up)},
    NamedKey{"Down", KeyPress::extended(extended::down)},
    NamedKey{"Left", KeyPress::extended(extended::left)},
    NamedKey{"Right", KeyPress::extended(extended::right)},
    NamedKey{"Home", KeyPress::extended(extended::home)},
    NamedKey{"End", KeyPress::extended(extended::end)},
    NamedKey{"PageUp", KeyPress::extended(extended::pageUp)},
    NamedKey{"PageDown", KeyPress::extended(extended::pageDown)},
    NamedKey{"Insert", KeyPress::extended(extended::insert)},
    NamedKey{"Delete", KeyPress::extended(extended::deleteKey)},
    NamedKey{"F11", KeyPress::extended(extended::f11)},
    NamedKey{"F12", KeyPress::extended(extended::f12)},
    NamedKey{"Shift+Tab", KeyPress::extended(extended::shiftTab)},
    NamedKey{"Ctrl+Left", KeyPress::extended(extended::ctrlLeft)},
    NamedKey{"Ctrl+Right", KeyPress::extended(extended::ctrlRight)},
    NamedKey{"Ctrl+End", KeyPress::extended(extended::ctrlEnd)},
    NamedKey{"Ctrl+Break", KeyPress::breakKey()},
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts are needed because tolower is undefined for negative values, which a plain char
    // may hold for bytes above 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Decimal digits only, at most the limit.
std::optional<std::uint64_t> parseCount(std::string_view text, std::uint64_t limit) {
    // Without this test the loop would turn an empty text into 0.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so the value can neither pass the limit nor overflow. With
        // limit 255, a last digit 5 after 25 passes, as (255 - 5) / 10 is 25, while a 6 gives 24
        // and is refused. The limit must be at least 9, or the subtraction could wrap.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string quoted(std::string_view text) {
    // Counts bytes of the source text, not of the result: an escaped byte takes four characters,
    // as a tab becomes \x09.
    constexpr std::size_t shown = 40;
    std::string result = "'";
    for (char c : text.substr(0, shown)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            result += c;
        } else {
            constexpr char digits[] = "0123456789ABCDEF";
            result += "\\x";
            result += digits[byte >> 4];
            result += digits[byte & 15];
        }
    }
    if (text.size() > shown) result += "...";
    return result + "'";
}

// An empty line is still a line; end means that no further line was found or that the read threw.
enum class LineRead { line, end, tooLong };

// One line without its '\n', straight from the stream's buffer so that no line grows past the
// limit before it is refused.
LineRead readLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* source = in.rdbuf();
    if (source == nullptr) return LineRead::end;
    using traits = std::char_traits<char>;
    // any tells a last line without '\n', which still counts, from an end of input with nothing
    // before it.
    for (bool any = false;; any = true) {
        traits::int_type c;
        try {
            // Reading from the buffer directly leaves the stream's own state untouched, which is
            // why the handler below has to set badbit itself.
            c = source->sbumpc();
        } catch (const std::ios_base::failure&) {
            // A file stream's buffer throws where a read fails.
            in.setstate(std::ios::badbit);
            return LineRead::end;
        }
        if (traits::eq_int_type(c, traits::eof())) return any ? LineRead::line : LineRead::end;
        if (traits::to_char_type(c) == '\n') return LineRead::line;
        // Checked after the '\n' test, so a line of exactly the limit is accepted. A '\r' before
        // the '\n' counts towards it.
        if (line.size() == longestScriptLine) return LineRead::tooLong;
        line.push_back(traits::to_char_type(c));
    }
}

}  // namespace

std::optional<KeyPress> keyPressNamed(std::string_view name) {
    for (const NamedKey& key : namedKeys)
        if (sameIgnoringCase(name, key.name)) return key.press;
    // F3 gives f1 + 2. The test for '0' refuses spellings such as F05, which parseCount alone
    // would accept.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        if (auto number = parseCount(name.substr(1), 10); number && *number >= 1 && name[1] != '0')
            return KeyPress::extended(static_cast<std::uint8_t>(extended::f1 + *number - 1));
    }
    constexpr std::string_view ctrl = "Ctrl+";
    // Exactly one character may follow the prefix, and either case will do: Ctrl+c gives ctrlA +
    // 2. Longer names such as Ctrl+Left have been matched in the table already.
    if (name.size() == ctrl.size() + 1 && sameIgnoringCase(name.substr(0, ctrl.size()), ctrl)) {
        int letter = std::toupper(static_cast<unsigned char>(name.back()));
        if (letter >= 'A' && letter <= 'Z')
            return KeyPress::character(static_cast<std::uint8_t>(character::ctrlA + (letter - 'A')));
    }
    return std::nullopt;
}

bool parseKeyScript(std::istream& in, KeyScript& script, std::string& error) {
    script = KeyScript{};
    std::string line;
    for (long number = 1;; ++number) {
        const LineRead read = readLine(in, line);
        if (read == LineRead::end) break;
        if (read == LineRead::tooLong) {
            error = "script line " + std::to_string(number) + ": longer than " + std::to_string(longestScriptLine) +
                    " bytes";
            return false;
        }
        // Lets scripts with CRLF line ends through; otherwise the '\r' would be typed by a text
        // item.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string_view rest = line;
        while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
        // Such lines are skipped but still numbered. A '#' further along does not start a comment.
        if (rest.empty() || rest.front() == '#') continue;

        auto fail = [&](const std::string& reason) {
            error = "script line " + std::to_string(number) + ": " + reason;
            return false;
        };
        std::size_t wordEnd = 0;
        while (wordEnd < rest.size() && !isBlank(rest[wordEnd])) ++wordEnd;
        // Both views point into line, so they hold only until the next readLine.
        std::string_view item = rest.substr(0, wordEnd);
        std::string_view argument = rest.substr(wordEnd);

        // Handled before the trimming below, so that blanks at the end are typed too. With two
        // blanks after the word, the second is the first press; the word alone adds none.
        if (item == "text") {
            // Exactly one blank separates the item from its string; any further blanks are typed.
            if (!argument.empty()) argument.remove_prefix(1);
            for (char c : argument) script.addPress(KeyPress::character(static_cast<std::uint8_t>(c)));
            continue;
        }
        argument = trimmed(argument);
        if (item == "frames") {
            auto count = parseCount(argument, std::numeric_limits<std::int64_t>::max());
            if (!count) return fail("frames needs a whole number 0 or more, not " + quoted(argument));
            script.addFrames(*count);
        } else if (item == "key") {
            if (argument.empty()) return fail("key needs a key name");
            auto press = keyPressNamed(argument);
            if (!press) return fail("unknown key name " + quoted(argument));
            script.addPress(*press);
        } else if (item == "char" || item == "ext") {
            auto code = parseCount(argument, 255);
            if (!code) return fail(std::string(item) + " needs a code 0..255, not " + quoted(argument));
            auto value = static_cast<std::uint8_t>(*code);
            script.addPress(item == "char" ? KeyPress::character(value) : KeyPress::extended(value));
        } else {
            return fail("unknown item " + quoted(item) + " (expected frames, key, char, ext or text)");
        }
    }
    // readLine answers end for a read that threw as well, and only badbit tells the two apart.
    // DescriptorBuffer does not throw but reports a failed read as end of file, so with a
    // DescriptorInput the caller has to ask failure() after this returns.
    if (in.bad()) {
        error = "the key script could not be read";
        return false;
    }
    return true;
}

}  // namespace whirl
