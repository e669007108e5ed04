#include "services/keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "platform/memory_display.h"
#include "services/services.h"

namespace whirl {

// Printed as the bytes, so that a failure shows which string came back. Internal to this file,
// and found by argument-dependent lookup.
static std::ostream& operator<<(std::ostream& out, const KeyString& key) {
    out << "[";
    for (int i = 0; i < key.length; ++i) out << (i ? " " : "") << int{key.bytes[static_cast<std::size_t>(i)]};
    return out << "]";
}

static std::ostream& operator<<(std::ostream& out, const KeyPress& press) {
    return out << "{kind " << int(press.kind) << ", code " << int{press.code} << "}";
}

namespace {

struct Keyboard : ::testing::Test {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);

    void type(std::initializer_list<KeyPress> presses) {
        for (KeyPress press : presses) ASSERT_TRUE(services->keyboard.push(press));
    }
    std::vector<KeyString> pollUntilEmpty() {
        std::vector<KeyString> strings;
        for (KeyString key = pollKey(*services); !key.empty(); key = pollKey(*services)) strings.push_back(key);
        return strings;
    }
};

TEST(KeyboardQueue, FirstInFirstOutAndDropsWhenFull) {
    auto queue = std::make_unique<KeyboardQueue>();
    // Around the ring more than once.
    for (std::size_t n = 0; n < 3 * KeyboardQueue::capacity; ++n) {
        ASSERT_TRUE(queue->push(KeyPress::character(static_cast<std::uint8_t>(n))));
        ASSERT_TRUE(queue->push(KeyPress::extended(static_cast<std::uint8_t>(n + 1))));
        ASSERT_EQ(queue->pop(), KeyPress::character(static_cast<std::uint8_t>(n)));
        ASSERT_EQ(queue->pop(), KeyPress::extended(static_cast<std::uint8_t>(n + 1)));
    }
    EXPECT_TRUE(queue->empty());
    for (std::size_t n = 0; n < KeyboardQueue::capacity; ++n)
        ASSERT_TRUE(queue->push(KeyPress::character(static_cast<std::uint8_t>(n % 200))));
    EXPECT_FALSE(queue->push(KeyPress::character(250)));
    EXPECT_EQ(queue->size(), KeyboardQueue::capacity);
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
    const KeyString esc = KeyString::character(27), enter = KeyString::character(13);
    const std::vector<Case> cases{
        {"nothing waiting", {}, {}},
        {"Esc then Enter", {KeyPress::character(27), KeyPress::character(13)}, {esc, enter}},
        {"Up then Esc", {KeyPress::extended(72), KeyPress::character(27)}, {KeyString::extended(72), esc}},
        {"Ctrl-Break alone", {KeyPress::breakKey()}, {}},
        {"Ctrl-Break then Esc", {KeyPress::breakKey(), KeyPress::character(27)}, {esc}},
        {"Ctrl-C is a character", {KeyPress::character(3)}, {KeyString::character(3)}},
        {"unrecognised codes are skipped",
         {KeyPress::extended(14), KeyPress::extended(74), KeyPress::extended(141), KeyPress::character('a'),
          KeyPress::extended(76), KeyPress::breakKey(), KeyPress::extended(59)},
         {KeyString::character('a'), KeyString::extended(59)}},
        {"code 0 and code 255 are characters",
         {KeyPress::character(0), KeyPress::character(255)},
         {KeyString::character(0), KeyString::character(255)}},
    };
    for (const Case& c : cases) {
        services->keyboard.clear();
        for (KeyPress press : c.typed) services->keyboard.push(press);
        std::vector<KeyString> polled = pollUntilEmpty();
        ASSERT_EQ(polled.size(), c.polled.size()) << c.name;
        for (std::size_t n = 0; n < polled.size(); ++n) EXPECT_EQ(polled[n], c.polled[n]) << c.name << " poll " << n;
        EXPECT_TRUE(services->keyboard.empty()) << c.name;
    }
}

TEST_F(Keyboard, AStringConsumesExactlyOneKey) {
    type({KeyPress::extended(80), KeyPress::character('x'), KeyPress::character('y')});
    EXPECT_EQ(pollKey(*services), KeyString::extended(80));
    EXPECT_EQ(services->keyboard.size(), 2u);
    EXPECT_EQ(pollKey(*services), KeyString::character('x'));
    EXPECT_EQ(services->keyboard.size(), 1u);
    // Only the skipped keys go along with the one returned.
    services->keyboard.clear();
    type({KeyPress::extended(1), KeyPress::breakKey(), KeyPress::character(9), KeyPress::character(32)});
    EXPECT_EQ(pollKey(*services), KeyString::character(9));
    EXPECT_EQ(services->keyboard.size(), 1u);
}

TEST_F(Keyboard, RecognisedExtendedCodesExactly) {
    std::set<int> recognised{3, 15, 71, 72, 73, 75, 77};
    for (auto [first, last] : {std::pair{16, 25}, {30, 38}, {44, 50}, {59, 68}, {79, 140}})
        for (int code = first; code <= last; ++code) recognised.insert(code);
    for (int code = 0; code <= 255; ++code) {
        services->keyboard.push(KeyPress::extended(static_cast<std::uint8_t>(code)));
        KeyString key = pollKey(*services);
        if (recognised.count(code))
            EXPECT_EQ(key, KeyString::extended(static_cast<std::uint8_t>(code))) << "code " << code;
        else
            EXPECT_TRUE(key.empty()) << "code " << code << " gave " << key;
        EXPECT_EQ(isRecognisedExtendedCode(code), recognised.count(code) == 1) << "code " << code;
    }
}

TEST_F(Keyboard, NoExtendedStringEqualsACharacter) {
    // A command matches only the whole string: 0 then 27 is not Esc, 0 then 13 is not Enter.
    EXPECT_FALSE(KeyString::extended(27) == KeyString::character(27));
    EXPECT_FALSE(KeyString::extended(13) == KeyString::character(13));
    EXPECT_FALSE(KeyString::character(0) == KeyString::extended(0));
    EXPECT_FALSE(KeyString{} == KeyString::character(0));
}

TEST_F(Keyboard, WaitingAndDiscarding) {
    type({KeyPress::character('1'), KeyPress::character('2')});
    discardWaitingKeys(*services);
    EXPECT_TRUE(services->keyboard.empty());
    int waits = 0;
    display.onWaitForKey = [&](KeyboardQueue& queue) {
        ++waits;
        queue.push(KeyPress::extended(83));
    };
    EXPECT_EQ(waitForKeyPress(*services), KeyPress::extended(83));
    EXPECT_EQ(waits, 1);
    type({KeyPress::character('q')});
    EXPECT_EQ(waitForKeyPress(*services), KeyPress::character('q'));
    EXPECT_EQ(waits, 1);
    // With no key ever coming, the end is requested and the wait gives up with the break key.
    display.onWaitForKey = nullptr;
    EXPECT_EQ(waitForKeyPress(*services), KeyPress::breakKey());
}

}  // namespace
}  // namespace whirl
