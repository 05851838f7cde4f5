#pragma once

#include <cstdint>

namespace tarvex {

// Millisecond tick, wrapping modulo 2^32 (GetTickCount on Windows,
// CLOCK_MONOTONIC truncated to 32 bits elsewhere).
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint32_t GetTickCount() = 0;
};

// Turns a tick that wraps modulo 2^32 into a count that does not: each step
// adds the modular difference to the tick before, so a wrap between two
// calls costs nothing. The first tick gives 0.
class TickUnwrapper {
 public:
  std::int64_t Unwrap(std::uint32_t tick) {
    if (started_) total_ += static_cast<std::uint32_t>(tick - last_);  // modulo 2^32
    started_ = true;
    last_ = tick;
    return total_;
  }

 private:
  bool started_ = false;
  std::uint32_t last_ = 0;
  std::int64_t total_ = 0;
};

}  // namespace tarvex
