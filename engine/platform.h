// The engine's window on the machine: clock, calendar time, pseudo-random
// generator and assertion reporting. Everything here is replaceable by tests.
#pragma once

#include <cstdint>

namespace zel::platform {

// Milliseconds of the monotonic clock since the program started.
std::int32_t clock_ms();

// clock_ms() >= deadline, cheaper than reading the clock when the deadline
// is still some milliseconds away. A test clock is read once per call.
bool clock_reached(std::int32_t deadline);

// Calendar time in whole seconds; read once per process to seed the generator.
long long calendar_seconds();

// The portable generator of the C standard's example: values 0 to 32767.
void seed_random(unsigned seed);
int next_random();

// Writes "file:line: assertion failed: condition" to stderr and aborts.
[[noreturn]] void assertion_failed(const char *condition, const char *file, int line);

// Test hooks: a null hook restores the real source.
void set_clock_for_testing(std::int32_t (*clock)());
void set_calendar_for_testing(long long (*calendar)());
std::uint32_t random_state_for_testing();

}  // namespace zel::platform

// Always on, also in release builds. The condition's text is the message.
#define ZEL_ASSERT(condition) \
    ((condition) ? void(0) : ::zel::platform::assertion_failed(#condition, __FILE__, __LINE__))
