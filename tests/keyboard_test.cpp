/*
 * Tests the path of a key from the queue to the program. Presses of three kinds (character,
 * extended and break) go into a fixed-size ring, and pollKey takes them out as key strings,
 * dropping the ones it does not recognise and returning an empty string when nothing usable is
 * left. The fixture pushes presses straight into the queue of a Services built on an in-memory
 * display, whose wait callback stands in for a user typing. Separate tables pin the numeric codes
 * and the exact set of recognised extended codes.
 */
#include "services/keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "platform/memory/memory_display.h"
#include "services/services.h"

namespace whirl {

// Printed as the bytes, so that a failure shows which string came back. Internal to this file,
// and found by argument-dependent lookup.
static std::ostream& operator<<(std::ostream& out, const KeyString& key) {
    out << "[";
    // The conversion to int prints a number where a byte type would print as a character. An empty
    // string comes out as [].
    for (int i = 0; i < key.length; ++i) out << (i ? " " : "") << int{key.bytes[static_cast<std::size_t>(i)]};
    return out << "]";
}

static std::ostream& operator<<(std::ostream& out, const KeyPress& press) {
    return out << "{kind " << int(press.kind) << ", code " << int{press.code} << "}";
}

namespace {

struct Keyboard : ::testing::Test {
    MemoryDisplay display;
    // Built from display, so it has to be declared after it: members are initialised in order of
    // declaration and destroyed in reverse.
    std::unique_ptr<Services> services = std::make_unique<Services>(display);

    void type(std::initializer_list<KeyPress> presses) {
        // A failed ASSERT returns from the enclosing function, which therefore has to return void.
        // It ends the typing here but not the test that called it.
        for (KeyPress press : presses) ASSERT_TRUE(services->keyboard.push(press));
    }
    std::vector<KeyString> pollUntilEmpty() {
        std::vector<KeyString> strings;
        // The empty string is the end mark. Character code 0 does not stop the loop, because its
        // string holds one byte and so is not empty.
        for (KeyString key = pollKey(*services); !key.empty(); key = pollKey(*services)) strings.push_back(key);
        return strings;
    }
};

TEST(KeyboardQueue, FirstInFirstOutAndDropsWhenFull) {
    auto queue = std::make_unique<KeyboardQueue>();
    // Around the ring more than once.
    for (std::size_t n = 0; n < 3 * KeyboardQueue::capacity; ++n) {
        // Each turn pushes two presses and pops two, so the ring holds at most two while its
        // positions move on through 6 x capacity presses. The cast wraps the codes at 256: n = 255
        // gives character 255 and extended 0.
        ASSERT_TRUE(queue->push(KeyPress::character(static_cast<std::uint8_t>(n))));
        ASSERT_TRUE(queue->push(KeyPress::extended(static_cast<std::uint8_t>(n + 1))));
        ASSERT_EQ(queue->pop(), KeyPress::character(static_cast<std::uint8_t>(n)));
        ASSERT_EQ(queue->pop(), KeyPress::extended(static_cast<std::uint8_t>(n + 1)));
    }
    EXPECT_TRUE(queue->empty());
    // Codes stay below 200, so the refused press with code 250 could not pass for a stored one if
    // it overwrote an entry.
    for (std::size_t n = 0; n < KeyboardQueue::capacity; ++n)
        ASSERT_TRUE(queue->push(KeyPress::character(static_cast<std::uint8_t>(n % 200))));
    EXPECT_FALSE(queue->push(KeyPress::character(250)));
    EXPECT_EQ(queue->size(), KeyboardQueue::capacity);
    // The refused push must leave the earlier presses untouched and in order, the oldest included.
    for (std::size_t n = 0; n < KeyboardQueue::capacity; ++n)
        ASSERT_EQ(queue->pop(), KeyPress::character(static_cast<std::uint8_t>(n % 200))) << "press " << n;
    EXPECT_TRUE(queue->empty());
}

TEST_F(Keyboard, PollKeySequences) {
    struct Case {
        const char* name;
        std::vector<KeyPress> typed;
        std::vector<KeyString> polled;
    };
    namespace code = extendedCode;
    const KeyString esc = KeyString::character(characterCode::esc);
    const KeyString enter = KeyString::character(characterCode::enter);
    const KeyPress escPress = KeyPress::character(characterCode::esc);
    // In the case of unrecognised codes, the first poll drops three extended presses and returns
    // 'a', the second drops keypad 5 and the break key and returns F1, and the third finds nothing
    // and returns the empty string.
    const std::vector<Case> cases{
        {"nothing waiting", {}, {}},
        {"Esc then Enter", {escPress, KeyPress::character(characterCode::enter)}, {esc, enter}},
        {"Up then Esc", {KeyPress::extended(code::up), escPress}, {KeyString::extended(code::up), esc}},
        {"Ctrl-Break alone", {KeyPress::breakKey()}, {}},
        {"Ctrl-Break then Esc", {KeyPress::breakKey(), escPress}, {esc}},
        {"Ctrl-C is a character",
         {KeyPress::character(characterCode::ctrlC)},
         {KeyString::character(characterCode::ctrlC)}},
        {"unrecognised codes are skipped",
         {KeyPress::extended(code::altBackspace), KeyPress::extended(74), KeyPress::extended(code::ctrlUp),
          KeyPress::character('a'), KeyPress::extended(code::keypadCentre), KeyPress::breakKey(),
          KeyPress::extended(code::f1)},
         {KeyString::character('a'), KeyString::extended(code::f1)}},
        {"code 0 and code 255 are characters",
         {KeyPress::character(0), KeyPress::character(255)},
         {KeyString::character(0), KeyString::character(255)}},
    };
    for (const Case& c : cases) {
        // Presses left over from a failed expectation in one case would otherwise be polled in the
        // next.
        services->keyboard.clear();
        for (KeyPress press : c.typed) services->keyboard.push(press);
        std::vector<KeyString> polled = pollUntilEmpty();
        // An ASSERT, because the loop below indexes both vectors by the length of the first.
        ASSERT_EQ(polled.size(), c.polled.size()) << c.name;
        for (std::size_t n = 0; n < polled.size(); ++n) EXPECT_EQ(polled[n], c.polled[n]) << c.name << " poll " << n;
        // Skipped presses have to leave the queue as well, even when no recognised key follows
        // them, as with Ctrl-Break alone.
        EXPECT_TRUE(services->keyboard.empty()) << c.name;
    }
}

TEST_F(Keyboard, AStringConsumesExactlyOneKey) {
    type({KeyPress::extended(extendedCode::down), KeyPress::character('x'), KeyPress::character('y')});
    EXPECT_EQ(pollKey(*services), KeyString::extended(extendedCode::down));
    EXPECT_EQ(services->keyboard.size(), 2u);
    EXPECT_EQ(pollKey(*services), KeyString::character('x'));
    EXPECT_EQ(services->keyboard.size(), 1u);
    // Only the skipped keys go along with the one returned.
    services->keyboard.clear();
    type({KeyPress::extended(extendedCode::altEsc), KeyPress::breakKey(), KeyPress::character(characterCode::tab),
          KeyPress::character(characterCode::space)});
    // Alt+Esc and the break key go first and are dropped within this one poll; Space, behind the
    // returned Tab, has to stay queued.
    EXPECT_EQ(pollKey(*services), KeyString::character(characterCode::tab));
    EXPECT_EQ(services->keyboard.size(), 1u);
}

// Everything else uses the names; here they are held to the PC's codes, written out, so that a
// wrong number cannot hide behind code and tests that agree on it.
TEST(KeyCodes, NamesStandForThePcCodes) {
    struct Named {
        const char* name;
        std::uint8_t value;
        int pcCode;
    };
    namespace character = characterCode;
    namespace code = extendedCode;
    // Characters and extended keys are numbered separately, hence two tables: 3 is Ctrl+C here and
    // Ctrl+2 in the one below.
    for (Named n : {Named{"Ctrl+A", character::ctrlA, 1},
                    {"Ctrl+C", character::ctrlC, 3},
                    {"Backspace", character::backspace, 8},
                    {"Tab", character::tab, 9},
                    {"Ctrl+J", character::ctrlJ, 10},
                    {"Enter", character::enter, 13},
                    {"Ctrl+T", character::ctrlT, 20},
                    {"Ctrl+Z", character::ctrlZ, 26},
                    {"Esc", character::esc, 27},
                    {"Ctrl+\\", character::ctrlBackslash, 28},
                    {"Ctrl+]", character::ctrlRightBracket, 29},
                    {"Ctrl+^", character::ctrlCaret, 30},
                    {"Ctrl+_", character::ctrlUnderscore, 31},
                    {"Space", character::space, 32},
                    {"Ctrl+Backspace", character::ctrlBackspace, 127}})
        EXPECT_EQ(n.value, n.pcCode) << n.name;
    // A name in this table does not mean that pollKey returns the key: Alt+Backspace (14), keypad
    // 5 (76) and Ctrl+Up (141) are named but skipped.
    for (Named n : {Named{"Alt+Esc", code::altEsc, 1},
                    {"Ctrl+2", code::ctrlTwo, 3},
                    {"Alt+Backspace", code::altBackspace, 14},
                    {"Shift+Tab", code::shiftTab, 15},
                    {"Alt+Q", code::altQ, 16},
                    {"Alt+P", code::altP, 25},
                    {"Alt+A", code::altA, 30},
                    {"Alt+L", code::altL, 38},
                    {"Alt+Z", code::altZ, 44},
                    {"Alt+M", code::altM, 50},
                    {"F1", code::f1, 59},
                    {"F10", code::f10, 68},
                    {"Home", code::home, 71},
                    {"Up", code::up, 72},
                    {"PageUp", code::pageUp, 73},
                    {"Left", code::left, 75},
                    {"keypad 5", code::keypadCentre, 76},
                    {"Right", code::right, 77},
                    {"End", code::end, 79},
                    {"Down", code::down, 80},
                    {"PageDown", code::pageDown, 81},
                    {"Insert", code::insert, 82},
                    {"Delete", code::deleteKey, 83},
                    {"Shift+F1", code::shiftF1, 84},
                    {"Ctrl+F1", code::ctrlF1, 94},
                    {"Alt+F1", code::altF1, 104},
                    {"Alt+F10", code::altF10, 113},
                    {"Ctrl+PrintScreen", code::ctrlPrintScreen, 114},
                    {"Ctrl+Left", code::ctrlLeft, 115},
                    {"Ctrl+Right", code::ctrlRight, 116},
                    {"Ctrl+End", code::ctrlEnd, 117},
                    {"Ctrl+PageDown", code::ctrlPageDown, 118},
                    {"Ctrl+Home", code::ctrlHome, 119},
                    {"Alt+1", code::altOne, 120},
                    {"Alt+=", code::altEquals, 131},
                    {"Ctrl+PageUp", code::ctrlPageUp, 132},
                    {"F11", code::f11, 133},
                    {"F12", code::f12, 134},
                    {"Shift+F11", code::shiftF11, 135},
                    {"Shift+F12", code::shiftF12, 136},
                    {"Ctrl+F11", code::ctrlF11, 137},
                    {"Ctrl+F12", code::ctrlF12, 138},
                    {"Alt+F11", code::altF11, 139},
                    {"Alt+F12", code::altF12, 140},
                    {"Ctrl+Up", code::ctrlUp, 141},
                    {"Ctrl+keypad 5", code::ctrlKeypadCentre, 143},
                    {"Ctrl+Down", code::ctrlDown, 145},
                    {"Ctrl+Insert", code::ctrlInsert, 146},
                    {"Ctrl+Delete", code::ctrlDelete, 147},
                    {"Ctrl+Tab", code::ctrlTab, 148},
                    {"Alt+Home", code::altHome, 151},
                    {"Alt+Up", code::altUp, 152},
                    {"Alt+PageUp", code::altPageUp, 153},
                    {"Alt+Left", code::altLeft, 155},
                    {"Alt+Right", code::altRight, 157},
                    {"Alt+End", code::altEnd, 159},
                    {"Alt+Down", code::altDown, 160},
                    {"Alt+PageDown", code::altPageDown, 161},
                    {"Alt+Insert", code::altInsert, 162},
                    {"Alt+Delete", code::altDelete, 163},
                    {"Alt+Tab", code::altTab, 165}})
        EXPECT_EQ(n.value, n.pcCode) << n.name;
}

TEST_F(Keyboard, RecognisedExtendedCodesExactly) {
    // Written out by hand rather than taken from isRecognisedExtendedCode, so that the function is
    // checked against something independent. A change to the recognised codes has to be made here
    // too.
    std::set<int> recognised{3, 15, 71, 72, 73, 75, 77};
    // Both ends of each range belong to it. The gaps matter as much: 74, 76 and 78 lie between
    // recognised codes, and everything from 141 up is left out.
    for (auto [first, last] : {std::pair{16, 25}, {30, 38}, {44, 50}, {59, 68}, {79, 140}})
        for (int code = first; code <= last; ++code) recognised.insert(code);
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code <= 255; ++code) {
        services->keyboard.push(KeyPress::extended(static_cast<std::uint8_t>(code)));
        // The poll uses up the press whether or not it is recognised, so each code starts with an
        // empty queue.
        KeyString key = pollKey(*services);
        if (recognised.count(code))
            EXPECT_EQ(key, KeyString::extended(static_cast<std::uint8_t>(code))) << "code " << code;
        else
            EXPECT_TRUE(key.empty()) << "code " << code << " gave " << key;
        // The predicate and pollKey have to agree on each of the 256 codes.
        EXPECT_EQ(isRecognisedExtendedCode(code), recognised.count(code) == 1) << "code " << code;
    }
}

TEST_F(Keyboard, NoExtendedStringEqualsACharacter) {
    // A command matches only the whole string: 0 then 27 is not Esc, 0 then 13 is not Enter.
    EXPECT_FALSE(KeyString::extended(characterCode::esc) == KeyString::character(characterCode::esc));
    EXPECT_FALSE(KeyString::extended(characterCode::enter) == KeyString::character(characterCode::enter));
    // One zero byte against two: the contents alone could look alike, so the length has to count
    // in the comparison. The same holds for the empty string below.
    EXPECT_FALSE(KeyString::character(0) == KeyString::extended(0));
    EXPECT_FALSE(KeyString{} == KeyString::character(0));
}

TEST_F(Keyboard, WaitingAndDiscarding) {
    type({KeyPress::character('1'), KeyPress::character('2')});
    discardWaitingKeys(*services);
    EXPECT_TRUE(services->keyboard.empty());
    int waits = 0;
    // Supplies a key when the program has to wait, and counts the calls to show when a wait really
    // took place.
    display.onWaitForKey = [&](KeyboardQueue& queue) {
        ++waits;
        queue.push(KeyPress::extended(extendedCode::deleteKey));
    };
    // The queue was just emptied, so this call has to go through the callback, and it returns the
    // press unconverted rather than as a key string.
    EXPECT_EQ(waitForKeyPress(*services), KeyPress::extended(extendedCode::deleteKey));
    EXPECT_EQ(waits, 1);
    type({KeyPress::character('q')});
    // A press already waiting is returned without a call to the callback, so the count stays at 1.
    EXPECT_EQ(waitForKeyPress(*services), KeyPress::character('q'));
    EXPECT_EQ(waits, 1);
    // With no key ever coming, the end is requested and the wait gives up with the break key.
    display.onWaitForKey = nullptr;
    EXPECT_EQ(waitForKeyPress(*services), KeyPress::breakKey());
}

}  // namespace
}  // namespace whirl
