/*
 * Windows pair of the reading clock: wall time from the precise system file time shifted to the
 * Unix epoch, monotonic time from the performance counter scaled by its frequency, both in
 * milliseconds and served by one function-local instance.
 */
#include <windows.h>

#include "readings/reading_clock.h"

namespace tarvex {

namespace {

class Win32ReadingClock final : public ReadingClock {
 public:
  std::int64_t WallMs() override {
    FILETIME ft{};
    GetSystemTimePreciseAsFileTime(&ft);
    const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                                         ft.dwLowDateTime);
    constexpr std::int64_t kEpochDifference = 116444736000000000;  // 1601 to 1970 in 100 ns
    const std::int64_t sinceEpoch = ticks - kEpochDifference;
    // Rounds down for times before 1970, not toward zero: one 100 ns tick before the epoch gives
    // -1 ms, not 0.
    return sinceEpoch >= 0 ? sinceEpoch / 10000 : -((-sinceEpoch + 9999) / 10000);
  }
  std::int64_t MonotonicMs() override {
    LARGE_INTEGER count{}, frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    // A frequency of zero or less is treated as 1 so the divisions below never divide by zero.
    const std::int64_t f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    // Split so the product never overflows however long the machine runs.
    return count.QuadPart / f * 1000 + count.QuadPart % f * 1000 / f;
  }
};

}  // namespace

ReadingClock& SystemReadingClock() {
  static Win32ReadingClock clock;
  return clock;
}

}  // namespace tarvex
