/*
 * POSIX pair of the reading clock: wall time from CLOCK_REALTIME and monotonic time from
 * CLOCK_MONOTONIC, both turned into milliseconds by one helper.
 */
#include <time.h>

#include "readings/reading_clock.h"

namespace tarvex {

namespace {

std::int64_t Milliseconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  // Sub-millisecond nanoseconds are dropped: 1 s and 999999999 ns give 1999.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class PosixReadingClock final : public ReadingClock {
 public:
  std::int64_t WallMs() override { return Milliseconds(CLOCK_REALTIME); }
  std::int64_t MonotonicMs() override { return Milliseconds(CLOCK_MONOTONIC); }
};

}  // namespace

ReadingClock& SystemReadingClock() {
  static PosixReadingClock clock;
  return clock;
}

}  // namespace tarvex
