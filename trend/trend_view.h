#pragma once
// What the trend window draws, worked out in pixels for a plot rectangle:
// one min-max segment per pixel column, the marks, both axes' ticks and the
// statistics of the readings in view. The painters only execute it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/number_format.h"
#include "core/types.h"
#include "trend/trend_axis.h"
#include "trend/trend_history.h"

namespace tarvex {

enum class TrendSpan { Seconds10, Minute1, Minutes10, Hour1 };
std::int64_t SpanMs(TrendSpan span);
Text SpanText(TrendSpan span);  // "10 s", "1 min", "10 min", "1 h"

// Colours of the marks: those of the RX indicator after a bad packet and
// after a lost link.
inline constexpr TColor kTrendCommErrorColor = clAccentOrange;
inline constexpr TColor kTrendLinkLostColor = clRed;

// Numbers of the readings in a view.
struct TrendStatistics {
  std::uint32_t readings = 0;  // with or without a value
  std::uint32_t valued = 0;
  std::uint32_t commErrors = 0;
  std::uint32_t linkLosts = 0;
  std::int64_t minNm = 0;      // these four when valued > 0
  std::int64_t maxNm = 0;
  long double meanNm = 0;
  long double stdDevNm = 0;    // sample standard deviation; 0 for one value
  // Over the last second of the view, in um/s (= nm/ms); needs two values.
  std::optional<std::int64_t> speedUmPerS;
  // Intervals from each reading to the one before it.
  std::uint32_t intervals = 0;
  std::uint64_t intervalSumMs = 0;
  std::optional<int> intervalMedianMs;  // TrendHistory::kIntervalBins - 1 means that or more
  std::optional<int> intervalP99Ms;
};

// Readings later than startMs up to endMs.
TrendStatistics ComputeStatistics(const TrendHistory& history, std::int64_t startMs, std::int64_t endMs);

struct TrendStatRow {
  Text caption;
  Text value;  // with its unit; an em dash when there is nothing to tell
};
// Readings, minimum, maximum, span, mean, standard deviation, speed now,
// packets per second, interval median and 99th percentile, comm errors,
// lost links. Lengths in mm with the readout's `decimals` (the mean one
// more), the standard deviation in um.
std::vector<TrendStatRow> StatisticsRows(const TrendStatistics& s, int decimals, const FormatSettings& fs);

struct TrendColumn {
  int x = 0;
  int yTop = 0;     // the highest reading in the column
  int yBottom = 0;  // the lowest; yTop <= yBottom
  int yFirst = 0;   // its first and last readings
  int yLast = 0;
  // Draw a line from the previous column's (x, yLast) to (x, yFirst): no
  // lost link and no reading without a value lies between them.
  bool joined = false;
};

struct TrendMarkPx {
  int x = 0;
  TrendMarkKind kind = TrendMarkKind::CommError;
  TColor color = kTrendCommErrorColor;
};

struct TrendPicture {
  int width = 0;
  int height = 0;
  std::int64_t endMs = 0;  // the view's right edge
  bool paused = false;
  std::vector<TrendColumn> columns;  // columns with readings, left to right
  std::vector<TrendMarkPx> marks;    // at most one of each kind per column
  TrendValueAxis valueAxis;          // its ticks' pos are rows
  Text valueUnit;                    // "mm" or "µm"
  std::vector<TrendTick> timeTicks;  // pos are columns
  TrendStatistics stats;
  std::vector<TrendStatRow> rows;
};

// Which stretch of the history is shown: a span ending now, or at the time
// of a pause while readings go on being kept. A pause longer than the
// history keeps shows what is left of its view.
class TrendView {
 public:
  void SetSpan(TrendSpan span) { span_ = span; }
  TrendSpan Span() const { return span_; }
  void Pause(std::int64_t nowMs) {
    if (!paused_) pausedEnd_ = nowMs;
    paused_ = true;
  }
  void Resume() { paused_ = false; }
  bool Paused() const { return paused_; }
  std::int64_t EndMs(std::int64_t nowMs) const { return paused_ ? pausedEnd_ : nowMs; }

  // The picture for a plot widthPx x heightPx at nowMs; `out` keeps its
  // buffers from one frame to the next.
  void Compute(const TrendHistory& history, std::int64_t nowMs, int widthPx, int heightPx,
               const FormatSettings& fs, TrendPicture& out) const;

 private:
  TrendSpan span_ = TrendSpan::Minute1;
  bool paused_ = false;
  std::int64_t pausedEnd_ = 0;
};

}  // namespace tarvex
