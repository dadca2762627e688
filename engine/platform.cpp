#include "platform.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zel::platform {
namespace {

std::int64_t monotonic_ns(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

const std::int64_t program_start_ns = monotonic_ns(CLOCK_MONOTONIC);

std::int32_t real_clock() {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>((monotonic_ns(CLOCK_MONOTONIC) - program_start_ns) / 1000000));
}

#if defined(CLOCK_MONOTONIC_COARSE) && !defined(__EMSCRIPTEN__)
// The coarse clock is the same clock read at its last tick: cheaper to read
// than the fine one, never ahead of it, and behind it by about a tick.
std::int64_t coarse_margin_ms() {
    timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0) return -1;
    const std::int64_t tick_ms = (std::int64_t{resolution.tv_sec} * 1000000000 + resolution.tv_nsec) / 1000000 + 1;
    return tick_ms < 4 ? 16 : 4 * tick_ms;
}
const std::int64_t coarse_margin = coarse_margin_ms();
#endif

#ifdef __EMSCRIPTEN__
// In WebAssembly every clock read is a call out to the browser's clock,
// which costs several search invocations; there is no coarse clock. After a
// read that found the deadline ahead, the next reads are skipped: a deadline
// is seen at most CLOCK_READ_SKIP calls late (a few microseconds), and while
// it has passed every call reads, so the catch-up after a stall is kept.
constexpr int CLOCK_READ_SKIP = 15;
int reads_to_skip = 0;
#endif

bool real_clock_reached(std::int32_t deadline) {
#ifdef __EMSCRIPTEN__
    if (reads_to_skip > 0) {
        --reads_to_skip;
        return false;
    }
    if (real_clock() >= deadline) return true;
    reads_to_skip = CLOCK_READ_SKIP;
    return false;
#else
#ifdef CLOCK_MONOTONIC_COARSE
    // Only a deadline within the margin of the coarse clock needs the fine one.
    if (coarse_margin >= 0) {
        const std::int64_t coarse = (monotonic_ns(CLOCK_MONOTONIC_COARSE) - program_start_ns) / 1000000;
        const auto coarse32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(coarse));
        if (coarse32 <= INT32_MAX - coarse_margin && coarse32 + coarse_margin < deadline) return false;
    }
#endif
    return real_clock() >= deadline;
#endif
}

long long real_calendar() { return static_cast<long long>(std::time(nullptr)); }

std::int32_t (*clock_source)() = real_clock;
long long (*calendar_source)() = real_calendar;
std::uint32_t random_state = 1;

}  // namespace

std::int32_t clock_ms() { return clock_source(); }

bool clock_reached(std::int32_t deadline) {
    if (clock_source != real_clock) return clock_source() >= deadline;
    return real_clock_reached(deadline);
}

long long calendar_seconds() { return calendar_source(); }

void seed_random(unsigned seed) { random_state = seed; }

int next_random() {
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}

void assertion_failed(const char *condition, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

void set_clock_for_testing(std::int32_t (*clock)()) { clock_source = clock ? clock : real_clock; }

void set_calendar_for_testing(long long (*calendar)()) { calendar_source = calendar ? calendar : real_calendar; }

std::uint32_t random_state_for_testing() { return random_state; }

}  // namespace zel::platform
