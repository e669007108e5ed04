// Every single the frame loop can hand to sineAndCosine, against MPFR: for the magnitudes up to
// 2^31 (the subnormals too, which the Extended form widens to normal values) the sine and the
// cosine of the angle reduced exactly by c, each correctly rounded to a 64-bit significand, bit for
// bit, with the argument's sign on the sine; zeros give themselves and 1; every larger magnitude,
// infinity and NaN is "Illegal function call". A long job (scripts/check-sine-cosine), not a test.
//   whirl_sine_cosine_sweep [--threads N] [--from BITS] [--to BITS]
// BITS are those of the positive singles checked, 0x00000000 .. 0x7FFFFFFF by default; each is
// checked with both signs.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/numeric.h"
#include "services/run_time_error.h"

namespace {

using whirl::ExtendedBits;

constexpr int extendedBias = 16383;
constexpr std::uint32_t twoToThe31 = 0x4F000000u;  // the largest magnitude in range
constexpr std::uint64_t quarterPiSignificand = 0xC90FDAA22168C235u;

struct Mpfr {
    explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(value, precision); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    ~Mpfr() { mpfr_clear(value); }
    mpfr_t value;
};

// An MPFR value of at most 64 significant bits, as Extended bits (a normal value).
ExtendedBits bitsOf(mpfr_srcptr x) {
    const std::uint16_t sign = mpfr_signbit(x) ? std::uint16_t{0x8000} : std::uint16_t{0};
    if (mpfr_zero_p(x)) return {0, sign};
    Mpfr scaled(64);
    mpfr_abs(scaled.value, x, MPFR_RNDN);
    const long exponent = mpfr_get_exp(x);  // x = m 2^exponent with 1/2 <= m < 1
    mpfr_mul_2si(scaled.value, scaled.value, 64 - exponent, MPFR_RNDN);
    return {mpfr_get_ui(scaled.value, MPFR_RNDN), static_cast<std::uint16_t>(sign | (exponent - 1 + extendedBias))};
}

struct Checker {
    // The reduction is exact in 192 bits: a is at most 2^31 with 24 bits, q c below 2^96.
    Mpfr a{192}, c{192}, q{192}, r{192}, sine{64}, cosine{64};

    Checker() {
        mpfr_set_ui(c.value, quarterPiSignificand, MPFR_RNDN);
        mpfr_mul_2si(c.value, c.value, -64, MPFR_RNDN);
    }

    // sin a and cos a of a positive single in range, by the program's reduction, correctly rounded.
    void expected(float magnitude, ExtendedBits& s, ExtendedBits& k) {
        mpfr_set_flt(a.value, magnitude, MPFR_RNDN);
        mpfr_div(q.value, a.value, c.value, MPFR_RNDZ);
        mpfr_floor(q.value, q.value);
        const unsigned long quotient = mpfr_get_ui(q.value, MPFR_RNDN);
        mpfr_mul(r.value, q.value, c.value, MPFR_RNDN);
        mpfr_sub(r.value, a.value, r.value, MPFR_RNDN);
        // An odd octant reduces to c - r.
        if (quotient & 1) mpfr_sub(r.value, c.value, r.value, MPFR_RNDN);
        mpfr_sin_cos(sine.value, cosine.value, r.value, MPFR_RNDN);
        const unsigned octant = quotient & 7;
        const bool exchange = ((octant + 1) & 2u) != 0;
        s = bitsOf(exchange ? cosine.value : sine.value);
        k = bitsOf(exchange ? sine.value : cosine.value);
        if (octant & 4u) s.signExponent ^= 0x8000;
        if ((octant + 2) & 4u) k.signExponent ^= 0x8000;
    }
};

bool same(ExtendedBits a, ExtendedBits b) { return a.significand == b.significand && a.signExponent == b.signExponent; }

std::string text(ExtendedBits bits) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04X:%016" PRIX64, unsigned{bits.signExponent}, bits.significand);
    return buffer;
}

std::mutex reportLock;
std::atomic<std::uint64_t> wrong{0}, checked{0};

void report(std::uint32_t bits, const std::string& what) {
    std::lock_guard<std::mutex> hold(reportLock);
    if (wrong++ < 100) std::printf("single %08" PRIX32 ": %s\n", bits, what.c_str());
}

void checkOne(Checker& checker, std::uint32_t positive) {
    for (std::uint32_t sign : {0u, 0x80000000u}) {
        const std::uint32_t bits = positive | sign;
        const auto x = std::bit_cast<float>(bits);
        const bool inRange = positive <= twoToThe31;
        try {
            const whirl::SineCosine got = whirl::sineAndCosine(x);
            const ExtendedBits s = whirl::bitsOfExtended(got.sine), k = whirl::bitsOfExtended(got.cosine);
            if (!inRange) {
                report(bits, "no error");
                continue;
            }
            ExtendedBits es{0, static_cast<std::uint16_t>(sign >> 16)}, ek{std::uint64_t{1} << 63, extendedBias};
            if (positive != 0) {
                checker.expected(std::bit_cast<float>(positive), es, ek);
                es.signExponent ^= static_cast<std::uint16_t>(sign >> 16);
            }
            if (!same(s, es) || !same(k, ek))
                report(bits, "sine " + text(s) + " cosine " + text(k) + ", expected " + text(es) + " " + text(ek));
        } catch (const whirl::RunTimeError& error) {
            if (inRange || error.errorNumber != whirl::illegalFunctionCall)
                report(bits, "error " + std::to_string(error.errorNumber));
            whirl::establishNumericEnvironment();
        }
    }
}

std::uint32_t parseBits(const char* value) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(value, &end, 0);
    if (end == value || *end != 0 || parsed > 0x7FFFFFFFul) {
        std::fprintf(stderr, "whirl_sine_cosine_sweep: '%s' is no single's bits from 0 to 0x7FFFFFFF\n", value);
        std::exit(2);
    }
    return static_cast<std::uint32_t>(parsed);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::uint32_t from = 0, to = 0x7FFFFFFFu;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc || (option != "--threads" && option != "--from" && option != "--to")) {
            std::fprintf(stderr, "usage: whirl_sine_cosine_sweep [--threads N] [--from BITS] [--to BITS]\n");
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--threads")
            threads = std::max(1u, parseBits(value));
        else if (option == "--from")
            from = parseBits(value);
        else
            to = parseBits(value);
    }
    if (from > to) std::swap(from, to);

    // Blocks of singles handed out in turn, so that the slow and the quick ranges spread evenly.
    constexpr std::uint64_t block = 1 << 16;
    std::atomic<std::uint64_t> next{from};
    const std::uint64_t end = std::uint64_t{to} + 1;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            whirl::establishNumericEnvironment();
            Checker checker;
            for (;;) {
                const std::uint64_t first = next.fetch_add(block);
                if (first >= end) return;
                const std::uint64_t last = std::min(end, first + block);
                for (std::uint64_t bits = first; bits < last; ++bits)
                    checkOne(checker, static_cast<std::uint32_t>(bits));
                checked += last - first;
            }
        });
    std::thread progress([&] {
        const std::uint64_t total = end - from;
        for (int tick = 1; checked < total; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (tick % 100 == 0)
                std::fprintf(stderr, "%5.1f%% of the singles checked\n",
                             100.0 * static_cast<double>(checked) / static_cast<double>(total));
        }
    });
    for (std::thread& worker : workers) worker.join();
    progress.join();
    std::printf("%" PRIu64 " singles, each with both signs: %" PRIu64 " wrong\n", end - from,
                static_cast<std::uint64_t>(wrong));
    return wrong == 0 ? 0 : 1;
}
