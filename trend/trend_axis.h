#pragma once
// Axes of the trend plot: round ticks that cover the readings in view and
// keep their labels apart, and the mapping of values and times to pixels.

#include <cstdint>
#include <vector>

#include "core/number_format.h"
#include "core/types.h"

namespace tarvex {

// Labels never come closer than this.
inline constexpr int kTrendMinTickSpacingPx = 50;
// A flat line still gets an axis this tall, centred on it.
inline constexpr std::int64_t kTrendMinAxisSpanNm = 1000;
// Readings spanning less than this are labelled in micrometres.
inline constexpr std::int64_t kTrendMicrometreBelowNm = 10000;

struct TrendTick {
  int pos = 0;  // pixel row (value axis) or column (time axis)
  Text label;
};

struct TrendValueAxis {
  std::int64_t lo = 0;    // nm at the bottom row
  std::int64_t hi = 0;    // nm at the top row
  std::int64_t step = 0;  // 1, 2 or 5 x 10^n nm
  bool micrometres = false;
  std::vector<TrendTick> ticks;  // bottom to top
};

// Axis over [minNm, maxNm] for a plot heightPx rows tall: the smallest round
// step whose labels stay kTrendMinTickSpacingPx apart, the ends on multiples
// of it. A plot too low for two labels gets one.
TrendValueAxis MakeValueAxis(std::int64_t minNm, std::int64_t maxNm, int heightPx, const FormatSettings& fs);
// Row of a value: 0 at axis.hi, heightPx - 1 at axis.lo.
int ValueToY(std::int64_t nm, const TrendValueAxis& axis, int heightPx);

// Column of a time dt ms (0 to spanMs) after the view's start, for a view spanMs long
// drawn widthPx columns wide: 0 at the start, widthPx - 1 at the end.
int TimeToX(std::int64_t dt, std::int64_t spanMs, int widthPx);
// Last ms after the start that falls in column c.
std::int64_t ColumnLastTime(int c, std::int64_t spanMs, int widthPx);

// Ticks at round times before the view's end (1, 2, 5, 10, 15, 30 s, then
// the same in minutes, then 1 h), labelled "-30 s" or "-5 min", left to right.
std::vector<TrendTick> MakeTimeTicks(std::int64_t spanMs, int widthPx, const FormatSettings& fs);

}  // namespace tarvex
