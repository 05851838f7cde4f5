#pragma once
// The poll timer's interval for a refresh rate, shared by the monitor's
// refresh-rate list and the command-line reader.

#include <cmath>

namespace tarvex {

// 930 / rate milliseconds, rounded half to even (nearbyint in the default
// rounding mode); a rate of 0 or less counts as 10.
inline int PollIntervalForRate(int rate) {
  if (rate <= 0) rate = 10;
  return static_cast<int>(std::nearbyintl(930.0L / rate));
}

}  // namespace tarvex
