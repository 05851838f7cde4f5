/*
 * Lays out a trend plot's axes in whole pixels. MakeValueAxis picks a 1-2-5 step and rounded ends
 * for a nanometre range and labels the ticks. ValueToY and TimeToX map values and times onto
 * pixels with rounding, and ColumnLastTime inverts TimeToX for one column. MakeTimeTicks picks a
 * round time step and labels ticks counting back from the view's end. Tick spacing is measured
 * against kTrendMinTickSpacingPx throughout.
 */
#include "trend/trend_axis.h"

#include <algorithm>
#include <cmath>

#include "trend/trend_format.h"

namespace tarvex {

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // Integer division truncates toward zero, so FloorDiv and CeilDiv correct it: FloorDiv(-7, 5) is
  // -2 and CeilDiv(7, 5) is 2.
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

}  // namespace

TrendValueAxis MakeValueAxis(std::int64_t minNm, std::int64_t maxNm, int heightPx, const FormatSettings& fs) {
  TrendValueAxis axis;
  // A plot under 2 pixels high or an inverted range gives an axis with step 0, which ValueToY maps
  // to row 0.
  if (heightPx < 2 || minNm > maxNm) return axis;
  // Readings are kept within +-2^53 nm; so are axes.
  constexpr std::int64_t kLimit = std::int64_t{1} << 53;
  minNm = std::clamp(minNm, -kLimit, kLimit);
  maxNm = std::clamp(maxNm, -kLimit, kLimit);
  axis.micrometres = maxNm - minNm < kTrendMicrometreBelowNm;
  std::int64_t lo0 = minNm;
  std::int64_t hi0 = maxNm;
  if (hi0 - lo0 < kTrendMinAxisSpanNm) {
    const std::int64_t pad = kTrendMinAxisSpanNm - (hi0 - lo0);
    // An odd padding puts the extra nanometre above: a pad of 3 lowers the bottom by 1 and raises
    // the top by 2.
    lo0 -= pad / 2;
    hi0 += pad - pad / 2;
  }
  const std::int64_t rows = heightPx - 1;
  std::int64_t intervals = 0;
  int exp10 = 0;
  // The smallest step that keeps the labels apart; a plot too low for that
  // takes the first step with at most two intervals and labels what fits.
  // Within +-2^53 nm a step of 5 x 10^16 has at most two.
  for (std::int64_t decade = 1; axis.step == 0; decade *= 10, ++exp10) {
    for (const std::int64_t m : {1, 2, 5}) {
      const std::int64_t s = m * decade;
      const std::int64_t lo = FloorDiv(lo0, s) * s;
      const std::int64_t hi = CeilDiv(hi0, s) * s;
      const std::int64_t n = (hi - lo) / s;
      // The step is accepted when every interval gets at least the minimum spacing in rows, or
      // when there are at most two intervals.
      if (rows >= kTrendMinTickSpacingPx * n || n <= 2) {
        axis.lo = lo;
        axis.hi = hi;
        axis.step = s;
        intervals = n;
        break;
      }
    }
    if (axis.step != 0) break;
  }
  const int unitExp = axis.micrometres ? kMicrometreExp : kMillimetreExp;
  // The labels show the step's last digit: with a step of 10 nm (exp10 1) and a unit exponent of
  // 3, that is two decimals.
  const int decimals = exp10 < unitExp ? unitExp - exp10 : 0;
  int lastY = 0;
  for (std::int64_t k = 0; k <= intervals; ++k) {
    // Row 0 is the top, so k = 0, the axis's low end, lands on the bottom row, `rows`.
    const auto y = static_cast<int>(RoundDiv((intervals - k) * rows, intervals));
    // Skips a tick that would come closer than the minimum spacing to the last one placed, which
    // only a plot too low for its step can cause.
    if (k > 0 && lastY - y < kTrendMinTickSpacingPx) continue;
    axis.ticks.push_back({y, FormatNanometres(axis.lo + k * axis.step, unitExp, decimals, fs)});
    lastY = y;
  }
  return axis;
}

int ValueToY(std::int64_t nm, const TrendValueAxis& axis, int heightPx) {
  if (axis.hi <= axis.lo) return 0;
  // Long double keeps spans up to 2^54 nm multiplied by the height close to exact; values outside
  // the axis map outside the plot.
  const long double y = static_cast<long double>(axis.hi - nm) * (heightPx - 1) /
                        static_cast<long double>(axis.hi - axis.lo);
  return static_cast<int>(std::llround(y));
}

int TimeToX(std::int64_t dt, std::int64_t spanMs, int widthPx) {
  // Rounds half up: span 1000, width 101 and dt 5 give (1000 + 1000) / 2000 = column 1.
  return static_cast<int>((2 * dt * (widthPx - 1) + spanMs) / (2 * spanMs));
}

std::int64_t ColumnLastTime(int c, std::int64_t spanMs, int widthPx) {
  // TimeToX(dt) <= c  <=>  2 dt (w - 1) < span (2c + 1).
  const std::int64_t den = 2 * std::int64_t{widthPx - 1};
  const std::int64_t num = spanMs * (2 * std::int64_t{c} + 1);
  // Example: span 1000, width 101 and c 0 give den 200 and num 1000, so 4, because TimeToX(4) is 0
  // and TimeToX(5) is 1.
  return (num + den - 1) / den - 1;
}

std::vector<TrendTick> MakeTimeTicks(std::int64_t spanMs, int widthPx, const FormatSettings& fs) {
  std::vector<TrendTick> ticks;
  if (widthPx < 2 || spanMs <= 0) return ticks;
  constexpr std::int64_t kSteps[] = {1000,   2000,   5000,   10000,  15000,   30000,  60000,
                                     120000, 300000, 600000, 900000, 1800000, 3600000};
  const std::int64_t cols = widthPx - 1;
  std::int64_t step = 0;
  for (const std::int64_t s : kSteps) {
    // The first step at which neighbouring ticks lie at least the minimum spacing apart: cols *
    // step / span >= spacing.
    if (cols * s >= kTrendMinTickSpacingPx * spanMs) {
      step = s;
      break;
    }
  }
  std::int64_t count = 0;  // ticks before the end one
  if (step == 0) {
    // No round step fits: the view's two ends, or only its end.
    step = spanMs;
    count = cols >= kTrendMinTickSpacingPx ? 1 : 0;
  } else {
    // For example, a span of 65000 with a step of 10000 gives 6 ticks before the end, from -60 s
    // to -10 s.
    count = spanMs / step;
  }
  // Minutes are used only for whole-minute steps, so 1800000 is labelled as -30 min.
  const bool minutes = step >= 60000 && step % 60000 == 0;
  const std::int64_t unitMs = minutes ? 60000 : 1000;
  const char16_t* unit = minutes ? u" min" : u" s";
  for (std::int64_t k = count; k >= 0; --k) {
    const std::int64_t before = k * step;
    Text label = before == 0 ? Text(u"0") : u"-" + FormatScaled(before / unitMs, 0, fs);
    // As k counts down, the ticks go in from left to right and end at the view's end, labelled 0.
    ticks.push_back({TimeToX(spanMs - before, spanMs, widthPx), label + unit});
  }
  return ticks;
}

}  // namespace tarvex
