// The terminal's bytes in raw mode as key presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_keys.h"

namespace whirl {
namespace {

// Takes an int so that the tables can write codes above 127, such as 130, as plain numbers; the
// cast keeps only the low eight bits, so a code must lie in 0 to 255.
KeyPress ch(int code) { return KeyPress::character(static_cast<std::uint8_t>(code)); }
KeyPress ext(int code) { return KeyPress::extended(static_cast<std::uint8_t>(code)); }

// All bytes at once, then long enough for every Esc to count alone.
std::vector<KeyPress> decode(const std::string& bytes) {
    TerminalKeyDecoder decoder;
    std::vector<KeyPress> presses;
    decoder.feed(bytes, 0, presses);
    // An Esc at the end of the bytes is held back, since it may begin a sequence. Moving the clock
    // from 0 to the full timeout releases it, and without this step "Esc alone" would give no
    // press.
    decoder.expire(escapeTimeout, presses);
    return presses;
}

struct Case {
    const char* name;
    // A std::string, because the Ctrl+Space case is a single zero byte, which a plain C string
    // would take for its end.
    std::string bytes;
    std::vector<KeyPress> presses;
};

TEST(TerminalKeys, SequencesGiveThePcKeyCodes) {
    // An empty list means the bytes are swallowed without a press, and a trailing x shows that
    // decoding resumes right after them. Alt with a digit is split into two literals because a hex
    // escape takes in every hex digit that follows it.
    const std::vector<Case> cases{
        {"Enter", "\r", {ch(13)}},
        {"Ctrl+J", "\n", {ch(10)}},
        {"Space and Tab", " \t", {ch(32), ch(9)}},
        {"Backspace as DEL", "\x7f", {ch(8)}},
        {"Backspace as Ctrl+H", "\b", {ch(8)}},
        {"Ctrl+C is a character", "\x03", {ch(3)}},
        {"Ctrl+Space", std::string(1, '\0'), {ext(3)}},
        {"Esc alone", "\x1b", {ch(27)}},
        {"Esc twice", "\x1b\x1b", {ch(27), ch(27)}},
        {"arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {ext(72), ext(80), ext(75), ext(77)}},
        {"arrows in application mode", "\x1bOA\x1bOD", {ext(72), ext(75)}},
        {"Home and End",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF",
         {ext(71), ext(79), ext(71), ext(79), ext(71), ext(79)}},
        {"Insert and Delete", "\x1b[2~\x1b[3~", {ext(82), ext(83)}},
        {"Page Up and Down", "\x1b[5~\x1b[6~", {ext(73), ext(81)}},
        {"Ctrl+Left and Ctrl+Right", "\x1b[1;5D\x1b[1;5C", {ext(115), ext(116)}},
        {"Ctrl+Home, Ctrl+End", "\x1b[1;5H\x1b[1;5F", {ext(119), ext(117)}},
        {"Shift changes no cursor key", "\x1b[1;2A", {ext(72)}},
        {"F1 and F12", "\x1bOP\x1b[24~", {ext(59), ext(134)}},
        {"F5 and Shift+F5", "\x1b[15~\x1b[15;2~", {ext(63), ext(88)}},
        {"Ctrl+F1", "\x1b[1;5P", {ext(94)}},
        {"Shift+Tab", "\x1b[Z", {ext(15)}},
        {"Alt with letters", "\x1bq\x1bM", {ext(16), ext(50)}},
        {"Alt with a digit",
         "\x1b"
         "1",
         {ext(120)}},
        {"Esc then a key with no Alt code", "\x1b/", {ch(27), ch('/')}},
        {"the keypad's Enter", "\x1bOM", {ch(13)}},
        {"UTF-8 to code page 437", "\xc3\xa9\xc3\x87", {ch(130), ch(128)}},
        {"a character without a code", "\xe2\x82\xac", {}},
        {"an unknown sequence", "\x1b[99~x", {ch('x')}},
        {"the terminal's answers", "\x1b[?62;4;22c\x1b[6;16;8t", {}},
        {"the answers on synchronized output and the version", "\x1b[?2026;2$y\x1bP>|kitty(0.26.5)\x1b\\x", {ch('x')}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.presses) << c.name;
}

TEST(TerminalKeys, EscWaitsForItsTimeoutUnlessASequenceFollows) {
    TerminalKeyDecoder decoder;
    std::vector<KeyPress> presses;
    decoder.feed("\x1b", 0, presses);
    // One unit short of the deadline the Esc must still be held.
    decoder.expire(escapeTimeout - 1, presses);
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(decoder.deadline(), escapeTimeout);
    // The rest of a sequence split by the line arrives in time.
    decoder.feed("[", escapeTimeout / 2, presses);
    // Three separate feeds make one press, Up (72), so the decoder keeps its half-read sequence
    // between calls.
    decoder.feed("A", escapeTimeout / 2, presses);
    EXPECT_EQ(presses, std::vector<KeyPress>{ext(72)});
    // Zero means that nothing is waiting for a timeout.
    EXPECT_EQ(decoder.deadline(), 0);
    presses.clear();
    // Fed at 10 timeouts, this Esc falls due at 11, and expiring at exactly that time is enough:
    // the limit is inclusive.
    decoder.feed("\x1b", 10 * escapeTimeout, presses);
    decoder.expire(11 * escapeTimeout, presses);
    EXPECT_EQ(presses, std::vector<KeyPress>{ch(27)});
    // A UTF-8 character split in two is one key.
    presses.clear();
    // The first byte alone gives no press; with the second it makes U+00E9, which is 130 in code
    // page 437.
    decoder.feed("\xc3", 0, presses);
    decoder.feed("\xa9", 0, presses);
    EXPECT_EQ(presses, std::vector<KeyPress>{ch(130)});
}

TEST(TerminalKeys, AnswersAreNoted) {
    TerminalKeyDecoder decoder;
    std::vector<KeyPress> presses;
    // The size answer gives the height before the width, so 20;10 is a cell 10 wide and 20 high.
    // The 4 in the attributes list is what reports sixel.
    decoder.feed("\x1b[6;20;10t\x1b[?63;1;4c", 0, presses);
    EXPECT_TRUE(decoder.answers.attributes);
    EXPECT_TRUE(decoder.answers.sixel);
    EXPECT_EQ(decoder.answers.cellWidth, 10);
    EXPECT_EQ(decoder.answers.cellHeight, 20);
    // A fresh decoder, so that the sixel answer noted above can't carry over; this list, 1;2, has
    // no 4.
    TerminalKeyDecoder plain;
    plain.feed("\x1b[?1;2c", 0, presses);
    EXPECT_TRUE(plain.answers.attributes);
    EXPECT_FALSE(plain.answers.sixel);
    EXPECT_TRUE(presses.empty());
}

TEST(TerminalKeys, SynchronizedOutputAndTheVersionAreNoted) {
    struct AnswerCase {
        const char* name;
        std::vector<std::string> parts;  // as they arrive
        // True for states 1 and 2, where the mode can be switched; false for 0 and 4, and for any
        // state of another mode.
        bool synchronized;
        std::string version;
    };
    const AnswerCase cases[] = {
        {"mode 2026 reset", {"\x1b[?2026;2$y"}, true, ""},
        {"mode 2026 set", {"\x1b[?2026;1$y"}, true, ""},
        {"mode 2026 not recognised", {"\x1b[?2026;0$y"}, false, ""},
        {"mode 2026 permanently reset", {"\x1b[?2026;4$y"}, false, ""},
        {"another mode", {"\x1b[?2027;1$y"}, false, ""},
        {"the version in pieces", {"\x1bP>", "|kitty(0.2", "6.5)\x1b", "\\"}, false, "kitty(0.26.5)"},
        {"another device control string", {"\x1bP1$r0m\x1b\\"}, false, ""},
    };
    for (const AnswerCase& c : cases) {
        TerminalKeyDecoder decoder;
        std::vector<KeyPress> presses;
        // No time passes between the parts, so the Esc that ends one part waits for the backslash
        // in the next and closes the string instead of becoming a key.
        for (const std::string& part : c.parts) decoder.feed(part, 0, presses);
        EXPECT_TRUE(presses.empty()) << c.name;
        EXPECT_EQ(decoder.answers.synchronizedOutput, c.synchronized) << c.name;
        EXPECT_EQ(decoder.answers.version, c.version) << c.name;
    }
    // Alt+Shift+P is no answer: given its time, it is the key.
    TerminalKeyDecoder decoder;
    std::vector<KeyPress> presses;
    // The same two bytes open a device control string, so feeding them alone can't settle which is
    // meant.
    decoder.feed("\x1bP", 0, presses);
    EXPECT_TRUE(presses.empty());
    decoder.expire(escapeTimeout, presses);
    // One press, not an Esc followed by a P.
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_TRUE(decoder.answers.version.empty());
}

}  // namespace
}  // namespace whirl
