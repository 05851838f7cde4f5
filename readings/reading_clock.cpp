/*
 * Accumulates wrapping 32-bit ticks into a 64-bit total; the first call only records its tick.
 */
#include "readings/reading_clock.h"

namespace tarvex {

std::int64_t TickUnwrapper::Unwrap(std::uint32_t tick) {
  // Unsigned subtraction counts across a wrap: from 0xFFFFFFF0 to 0x10 it adds 32.
  if (started_) total_ += static_cast<std::uint32_t>(tick - last_);  // modulo 2^32
  started_ = true;
  last_ = tick;
  return total_;
}

}  // namespace tarvex
