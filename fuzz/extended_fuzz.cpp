// The software Extended against the x87 unit, one operation after another: each step is a control
// byte (the operation, and whether each operand is the previous result) followed by the operands
// it does not take over, ten bytes each in the x87 layout, any encoding at all. Every result and
// its invalid, division-by-zero and overflow flags must agree bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/x87_reference.h"

using namespace whirl;
using x87reference::Operation;
using x87reference::Outcome;

namespace {

constexpr unsigned operationCount = static_cast<unsigned>(Operation::fromWhole) + 1;

ExtendedBits readOperand(const std::uint8_t* bytes) {
    ExtendedBits bits{};
    std::memcpy(&bits.significand, bytes, sizeof bits.significand);
    std::memcpy(&bits.signExponent, bytes + 8, sizeof bits.signExponent);
    return bits;
}

[[noreturn]] void reportDifference(Operation operation, ExtendedBits a, ExtendedBits b, const Outcome& hardware,
                                   const Outcome& software) {
    __builtin_fprintf(stderr,
                      "software Extended: %s(%04x:%016llx, %04x:%016llx): x87 %04x:%016llx flags %x, software "
                      "%04x:%016llx flags %x\n",
                      x87reference::nameOf(operation), a.signExponent, static_cast<unsigned long long>(a.significand),
                      b.signExponent, static_cast<unsigned long long>(b.significand), hardware.high,
                      static_cast<unsigned long long>(hardware.low), hardware.flags, software.high,
                      static_cast<unsigned long long>(software.low), software.flags);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ExtendedBits previous{0, 0};
    while (size > 0) {
        const unsigned control = *data++;
        --size;
        const auto operation = static_cast<Operation>((control & 0x3F) % operationCount);
        ExtendedBits operands[2];
        for (int i = 0; i < 2; ++i) {
            if (control & (0x40u << i)) {
                operands[i] = previous;
                continue;
            }
            if (size < 10) return 0;
            operands[i] = readOperand(data);
            data += 10;
            size -= 10;
        }
        const Outcome hardware = x87reference::onX87(operation, operands[0], operands[1]);
        const Outcome software = x87reference::inSoftware(operation, operands[0], operands[1]);
        if (!(hardware == software)) reportDifference(operation, operands[0], operands[1], hardware, software);
        // Results that are Extended values feed the next step; singles, integers and orders do not.
        if (software.high != 0) previous = {software.low, software.high};
    }
    return 0;
}
