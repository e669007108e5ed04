#pragma once
// Every operation of the software Extended done by the x87 unit itself, with the invalid,
// division-by-zero and overflow flags it raises, and the software result beside it in the same
// shape: the reference for the comparison tests and the fuzz target. x86-64 only.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "services/extended.h"

namespace whirl::x87reference {

constexpr unsigned faultMask = software::invalidFlag | software::divideByZeroFlag | software::overflowFlag;

// A result of any operation: up to 80 bits (a single's or an integer's bits in the low part) and
// the fault flags.
struct Outcome {
    std::uint64_t low = 0;
    std::uint16_t high = 0;
    unsigned flags = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

inline long double toLongDouble(ExtendedBits bits) {
    long double x = 0;
    std::memcpy(&x, &bits.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &bits.signExponent, 2);
    return x;
}

inline ExtendedBits toBits(long double x) {
    ExtendedBits bits{};
    std::memcpy(&bits.significand, &x, 8);
    std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return bits;
}

inline Outcome outcome(ExtendedBits bits, unsigned flags) { return {bits.significand, bits.signExponent, flags}; }
inline Outcome outcome(float single, unsigned flags) { return {std::bit_cast<std::uint32_t>(single), 0, flags}; }
inline Outcome outcome(std::optional<std::int16_t> whole, unsigned flags) {
    return {whole ? static_cast<std::uint16_t>(*whole) : 0u, static_cast<std::uint16_t>(whole ? 1 : 0), flags};
}

// The operands pass through the asm that clears the flags and the result through the one that
// reads them, so the operation lies between the two.
template <typename Operand>
inline void clearFlags(Operand& a) {
    asm volatile("fnclex" : "+m"(a));
}
inline void clearFlags(long double& a, long double& b) { asm volatile("fnclex" : "+m"(a), "+m"(b)); }
template <typename Result>
inline unsigned readFlags(const Result& result) {
    unsigned short status;
    asm volatile("fnstsw %0" : "=a"(status) : "m"(result));
    return status & faultMask;
}

enum class Operation {
    add,
    subtract,
    multiply,
    divide,
    negate,
    toSingle,
    floorToWhole,
    nearestInteger,
    compare,
    fromSingle,  // the low 32 bits of the first operand
    fromDouble,  // its 64 bits
    fromWhole,   // its 64 bits as a signed integer
};

inline const char* nameOf(Operation operation) {
    constexpr const char* names[] = {"add",     "subtract",   "multiply",     "divide",
                                     "negate",  "toSingle",   "floorToWhole", "nearestInteger",
                                     "compare", "fromSingle", "fromDouble",   "fromWhole"};
    return names[static_cast<int>(operation)];
}

inline int orderCode(std::partial_ordering order) {
    if (order == std::partial_ordering::less) return 1;
    if (order == std::partial_ordering::equivalent) return 2;
    if (order == std::partial_ordering::greater) return 3;
    return 4;
}

[[gnu::noinline]] inline Outcome onX87(Operation operation, ExtendedBits a, ExtendedBits b) {
    long double x = toLongDouble(a), y = toLongDouble(b);
    switch (operation) {
        case Operation::add: {
            clearFlags(x, y);
            long double r = x + y;
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::subtract: {
            clearFlags(x, y);
            long double r = x - y;
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::multiply: {
            clearFlags(x, y);
            long double r = x * y;
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::divide: {
            clearFlags(x, y);
            long double r = x / y;
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::negate: {
            clearFlags(x);
            long double r = -x;
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::toSingle: {
            clearFlags(x);
            float r = static_cast<float>(x);
            return outcome(r, readFlags(r));
        }
        case Operation::floorToWhole: {
            clearFlags(x);
            long double r = std::floor(x);
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::nearestInteger: {
            // frndint, then the range test on its result. No report comes of the flags: the rounding
            // to an Integer leaves them alone (it tests for NaNs before it rounds).
            long double r = __builtin_rintl(x);
            if (!std::isfinite(r) || r < -32768.0L || r > 32767.0L) return outcome(std::nullopt, 0);
            return outcome(std::optional<std::int16_t>(static_cast<std::int16_t>(r)), 0);
        }
        case Operation::compare: {
            clearFlags(x, y);
            int order = __builtin_isunordered(x, y) ? 4 : x < y ? 1 : x == y ? 2 : 3;
            return {static_cast<std::uint64_t>(order), 0, readFlags(order)};
        }
        case Operation::fromSingle: {
            auto single = std::bit_cast<float>(static_cast<std::uint32_t>(a.significand));
            clearFlags(single);
            long double r = single;
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::fromDouble: {
            auto wide = std::bit_cast<double>(a.significand);
            clearFlags(wide);
            long double r = wide;
            return outcome(toBits(r), readFlags(r));
        }
        case Operation::fromWhole: {
            auto whole = static_cast<std::int64_t>(a.significand);
            clearFlags(whole);
            long double r = static_cast<long double>(whole);
            return outcome(toBits(r), readFlags(r));
        }
    }
    return {};
}

inline Outcome inSoftware(Operation operation, ExtendedBits a, ExtendedBits b) {
    using software::Extended;
    const Extended x = Extended::fromBits(a), y = Extended::fromBits(b);
    software::faultFlags().clear();
    // The result first, then the flags it raised.
    auto withFlags = [](auto result) { return outcome(result, software::faultFlags().read() & faultMask); };
    switch (operation) {
        case Operation::add: return withFlags((x + y).bits());
        case Operation::subtract: return withFlags((x - y).bits());
        case Operation::multiply: return withFlags((x * y).bits());
        case Operation::divide: return withFlags((x / y).bits());
        case Operation::negate: return withFlags((-x).bits());
        case Operation::toSingle: return withFlags(x.toSingle());
        case Operation::floorToWhole: return withFlags(x.floorToWhole().bits());
        case Operation::nearestInteger: return withFlags(x.nearestInteger());
        case Operation::compare: {
            const int order = orderCode(x.compare(y));
            return {static_cast<std::uint64_t>(order), 0, software::faultFlags().read() & faultMask};
        }
        case Operation::fromSingle:
            return withFlags(
                Extended::fromSingle(std::bit_cast<float>(static_cast<std::uint32_t>(a.significand))).bits());
        case Operation::fromDouble: return withFlags(Extended::fromDouble(std::bit_cast<double>(a.significand)).bits());
        case Operation::fromWhole:
            return withFlags(Extended::fromWhole(static_cast<std::int64_t>(a.significand)).bits());
    }
    return {};
}

}  // namespace whirl::x87reference
