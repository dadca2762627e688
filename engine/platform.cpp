#include "platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zel::platform {
namespace {

using steady = std::chrono::steady_clock;
const steady::time_point program_start = steady::now();

std::int32_t real_clock() {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - program_start);
    return static_cast<std::int32_t>(elapsed.count());
}

long long real_calendar() { return static_cast<long long>(std::time(nullptr)); }

std::int32_t (*clock_source)() = real_clock;
long long (*calendar_source)() = real_calendar;
std::uint32_t random_state = 1;

}  // namespace

std::int32_t clock_ms() { return clock_source(); }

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

void set_calendar_for_testing(long long (*calendar)()) {
    calendar_source = calendar ? calendar : real_calendar;
}

std::uint32_t random_state_for_testing() { return random_state; }

}  // namespace zel::platform
