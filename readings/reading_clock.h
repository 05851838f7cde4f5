#pragma once
// Clocks of the readings: wall time for the record, a monotonic count for
// intervals. The system's pair lives in reading_clock_posix.cpp and
// reading_clock_win32.cpp.

#include <cstdint>

#include "readings/reading.h"

namespace tarvex {

class ReadingClock {
 public:
  virtual ~ReadingClock() = default;
  virtual std::int64_t WallMs() = 0;       // UTC, milliseconds since the Unix epoch
  virtual std::int64_t MonotonicMs() = 0;  // milliseconds from an arbitrary start, never wraps
  ReadingTime Now() { return {WallMs(), MonotonicMs()}; }
};

// CLOCK_REALTIME and CLOCK_MONOTONIC; GetSystemTimePreciseAsFileTime and
// the performance counter on Windows.
ReadingClock& SystemReadingClock();

}  // namespace tarvex
