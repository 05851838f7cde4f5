/*
 * Builds a TrendPicture for one window (end - span, end] from a TrendHistory. ComputeStatistics
 * summarises the window through Summarize and CollectIntervals, and StatisticsRows turns the
 * result into label and text rows. Compute adds the axes, then walks the entries left to right
 * with a galloping search, one pixel column at a time. It aggregates each column through Decompose
 * and carries join state, so the drawn line breaks at lost links and at readings without a value.
 */
#include "trend/trend_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "trend/trend_format.h"

namespace tarvex {

namespace {

// Shown in place of any statistic that has no data.
constexpr char16_t kNothing[] = u"\u2014";
constexpr char16_t kMicrometre[] = u"\u00B5m";
// A column's first or last reading is looked for this far from its edge;
// past marks only, so it is found at once unless errors pile up.
constexpr int kEdgeSearch = 64;

// Nearest rank: the smallest interval with at least percent% of them at or below it.
std::optional<int> Percentile(const TrendHistory::IntervalHistogram& bins, std::uint32_t count, int percent) {
  // The rank is count x percent / 100 rounded up. For 7 intervals at 50 percent it is 4: the first
  // bin where the running count reaches 4.
  if (count == 0) return std::nullopt;
  const std::uint64_t rank = (std::uint64_t{count} * static_cast<std::uint64_t>(percent) + 99) / 100;
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    seen += bins[i];
    if (seen >= rank) return static_cast<int>(i);
  }
  // Reached only if the bins hold fewer entries than count.
  return static_cast<int>(bins.size()) - 1;
}

// First entry after `from` later than t, galloping from `from` because the
// columns are visited left to right.
std::uint64_t UpperBoundFrom(const TrendHistory& h, std::uint64_t from, std::int64_t t) {
  // Steps of 1, 2, 4, ... from `from` bracket the answer in [lo, hi), which is cheap when the
  // answer lies close; a binary search then finishes the job.
  std::uint64_t lo = from;
  std::uint64_t step = 1;
  std::uint64_t hi = from;
  while (hi < h.End() && h.TimeAt(hi) <= t) {
    lo = hi + 1;
    hi = std::min<std::uint64_t>(h.End(), hi + step);
    step *= 2;
  }
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (h.TimeAt(mid) <= t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Per-column counts and extremes. Unlike TrendSummary it keeps no moments, which drawing does not
// use.
struct ColumnAgg {
  std::int64_t min = std::numeric_limits<std::int64_t>::max();
  std::int64_t max = std::numeric_limits<std::int64_t>::min();
  std::uint32_t readings = 0;
  std::uint32_t valued = 0;
  std::uint32_t commErrors = 0;
  std::uint32_t linkLosts = 0;
};

// The reading nearest to one edge of [a, b) with a value, and whether a lost
// link or a reading without a value lies between the edge and it.
struct EdgeReading {
  std::int64_t value = 0;
  bool found = false;
  bool broken = false;
};

// Walks at most kEdgeSearch entries inward from the chosen edge. Comm-error marks are skipped
// without breaking, while a lost link or a reading without a value sets broken. Running out of
// entries or search steps also counts as broken.
EdgeReading FindEdgeReading(const TrendHistory& h, std::uint64_t a, std::uint64_t b, bool fromStart) {
  EdgeReading r;
  for (int n = 0; n < kEdgeSearch && a < b; ++n) {
    const std::uint64_t seq = fromStart ? a++ : --b;
    const std::int64_t v = h.EntryAt(seq).value;
    if (v > TrendHistory::kNoValue) {
      r.value = v;
      r.found = true;
      return r;
    }
    if (v != TrendHistory::kCommErrorMark) r.broken = true;
  }
  r.broken = true;
  return r;
}

}  // namespace

std::int64_t SpanMs(TrendSpan span) {
  switch (span) {
    case TrendSpan::Seconds10: return 10'000;
    case TrendSpan::Minute1: return 60'000;
    case TrendSpan::Minutes10: return 600'000;
    case TrendSpan::Hour1: return 3'600'000;
  }
  // Covers values outside the listed enumerators.
  return 60'000;
}

Text SpanText(TrendSpan span) {
  switch (span) {
    case TrendSpan::Seconds10: return u"10 s";
    case TrendSpan::Minute1: return u"1 min";
    case TrendSpan::Minutes10: return u"10 min";
    case TrendSpan::Hour1: return u"1 h";
  }
  return u"1 min";
}

TrendStatistics ComputeStatistics(const TrendHistory& h, std::int64_t startMs, std::int64_t endMs) {
  TrendStatistics st;
  // a and b bound the entries with times in (startMs, endMs].
  const std::uint64_t a = h.UpperBound(startMs);
  const std::uint64_t b = h.UpperBound(endMs);
  const TrendSummary s = h.Summarize(a, b);
  st.readings = s.readings;
  st.valued = s.valued;
  st.commErrors = s.commErrors;
  st.linkLosts = s.linkLosts;
  if (s.valued > 0) {
    st.minNm = s.min;
    st.maxNm = s.max;
    st.meanNm = static_cast<long double>(h.Reference()) + s.mean;
    // Sample standard deviation, dividing by n - 1; a single value gives 0.
    st.stdDevNm = s.valued > 1 ? std::sqrt(static_cast<long double>(s.m2) / (s.valued - 1)) : 0;
  }

  // Speed over the last second: its first and last values.
  const std::uint64_t lastSecond = std::max(a, h.UpperBound(endMs - 1001));
  std::uint64_t first = lastSecond;
  while (first < b && !h.ValueAt(first)) ++first;
  std::uint64_t last = b;
  while (last > first && !h.ValueAt(last - 1)) --last;
  // Needs two valued readings at different times. Nanometres per millisecond equal micrometres per
  // second: 5000 nm over 250 ms gives 20.
  if (first < b && last > first + 1) {
    const std::int64_t dt = h.TimeAt(last - 1) - h.TimeAt(first);
    if (dt > 0) st.speedUmPerS = RoundDiv(*h.ValueAt(last - 1) - *h.ValueAt(first), dt);
  }

  TrendHistory::Intervals iv;
  h.CollectIntervals(a, b, iv);
  st.intervals = iv.count;
  st.intervalSumMs = iv.sumMs;
  st.intervalMedianMs = Percentile(iv.bins, iv.count, 50);
  st.intervalP99Ms = Percentile(iv.bins, iv.count, 99);
  return st;
}

std::vector<TrendStatRow> StatisticsRows(const TrendStatistics& s, int decimals, const FormatSettings& fs) {
  const auto mm = [&](std::int64_t nm, int d) { return FormatNanometres(nm, kMillimetreExp, d, fs) + u" mm"; };
  const bool values = s.valued > 0;
  const auto interval = [&](const std::optional<int>& ms) -> Text {
    if (!ms) return kNothing;
    const Text text = FormatScaled(*ms, 0, fs) + u" ms";
    // The last bin also holds every longer interval, so its value is only a lower bound and gets a
    // prefix.
    return *ms >= TrendHistory::kIntervalBins - 1 ? u"\u2265 " + text : text;
  };
  std::vector<TrendStatRow> rows;
  rows.reserve(12);
  rows.push_back({u"Readings", FormatScaled(s.readings, 0, fs)});
  rows.push_back({u"Minimum", values ? mm(s.minNm, decimals) : kNothing});
  rows.push_back({u"Maximum", values ? mm(s.maxNm, decimals) : kNothing});
  rows.push_back({u"Span", values ? mm(s.maxNm - s.minNm, decimals) : kNothing});
  // The mean to one decimal more, rounded to a whole number of its last
  // digit's unit and then written exactly.
  const int meanDecimals = std::min(decimals + 1, kMillimetreExp);
  std::int64_t unit = 1;
  for (int i = meanDecimals; i < kMillimetreExp; ++i) unit *= 10;
  rows.push_back({u"Mean", values ? FormatScaled(std::llround(s.meanNm / unit), meanDecimals, fs) + u" mm"
                                  : Text(kNothing)});
  rows.push_back({u"Standard deviation",
                  values ? FormatScaled(std::llround(s.stdDevNm), kMicrometreExp, fs) + u" " + kMicrometre
                         : Text(kNothing)});
  rows.push_back({u"Speed now", s.speedUmPerS ? FormatScaled(*s.speedUmPerS, 3, fs) + u" mm/s" : Text(kNothing)});
  // intervals x 10000 / ms gives tenths of a packet per second: 50 intervals over 1000 ms give
  // 500, shown as 50.0.
  rows.push_back({u"Packets per second",
                  s.intervalSumMs > 0
                      ? FormatScaled(RoundDiv(static_cast<std::int64_t>(s.intervals) * 10000,
                                              static_cast<std::int64_t>(s.intervalSumMs)),
                                     1, fs)
                      : Text(kNothing)});
  rows.push_back({u"Interval median", interval(s.intervalMedianMs)});
  rows.push_back({u"Interval 99th percentile", interval(s.intervalP99Ms)});
  rows.push_back({u"Comm errors", FormatScaled(s.commErrors, 0, fs)});
  rows.push_back({u"Lost links", FormatScaled(s.linkLosts, 0, fs)});
  return rows;
}

void TrendView::Compute(const TrendHistory& h, std::int64_t nowMs, int widthPx, int heightPx,
                        const FormatSettings& fs, TrendPicture& out) const {
  const std::int64_t span = SpanMs(span_);
  const std::int64_t end = EndMs(nowMs);
  const std::int64_t start = end - span;
  out.width = widthPx;
  out.height = heightPx;
  out.endMs = end;
  out.paused = paused_;
  out.columns.clear();
  out.marks.clear();
  out.stats = ComputeStatistics(h, start, end);
  out.rows = StatisticsRows(out.stats, h.Decimals(), fs);
  // Without values, the axis keeps its default of all zeros.
  out.valueAxis = out.stats.valued > 0 ? MakeValueAxis(out.stats.minNm, out.stats.maxNm, heightPx, fs)
                                       : TrendValueAxis{};
  out.valueUnit = out.valueAxis.micrometres ? kMicrometre : u"mm";
  out.timeTicks = MakeTimeTicks(span, widthPx, fs);
  // Statistics, rows and ticks are filled in even when the plot is too small to draw columns.
  if (widthPx < 2 || heightPx < 2) return;

  const auto y = [&](std::int64_t nm) { return ValueToY(nm, out.valueAxis, heightPx); };
  std::uint64_t a = h.UpperBound(start);
  const std::uint64_t viewEnd = h.UpperBound(end);
  bool havePrevious = false;
  bool openAfterPrevious = false;  // the previous column's last value may be joined
  bool breakPending = false;       // a column since then broke the line
  for (int c = 0; c < widthPx && a < viewEnd; ++c) {
    // Column c takes the entries up to the last millisecond that maps to it. The last column takes
    // everything up to the view's end, so no entry is lost to rounding.
    const std::uint64_t b =
        c == widthPx - 1 ? viewEnd : UpperBoundFrom(h, a, start + ColumnLastTime(c, span, widthPx));
    // An empty column changes no join state, so the line bridges columns that have no entries.
    if (b == a) continue;
    ColumnAgg agg;
    // Lets wide columns use envelope nodes instead of visiting every entry.
    h.Decompose(
        a, b,
        [&](std::uint64_t seq) {
          const std::int64_t v = h.EntryAt(seq).value;
          if (v == TrendHistory::kCommErrorMark) {
            ++agg.commErrors;
          } else if (v == TrendHistory::kLinkLostMark) {
            ++agg.linkLosts;
          } else {
            ++agg.readings;
            if (v != TrendHistory::kNoValue) {
              ++agg.valued;
              agg.min = std::min(agg.min, v);
              agg.max = std::max(agg.max, v);
            }
          }
        },
        [&](const TrendSummary& s) {
          agg.readings += s.readings;
          agg.valued += s.valued;
          agg.commErrors += s.commErrors;
          agg.linkLosts += s.linkLosts;
          agg.min = std::min(agg.min, s.min);
          agg.max = std::max(agg.max, s.max);
        });
    if (agg.commErrors > 0) out.marks.push_back({c, TrendMarkKind::CommError, kTrendCommErrorColor});
    if (agg.linkLosts > 0) out.marks.push_back({c, TrendMarkKind::LinkLost, kTrendLinkLostColor});
    if (agg.valued == 0) {
      // A column with readings but no values, or with a lost link, breaks the line; comm errors
      // alone do not.
      if (agg.linkLosts > 0 || agg.readings > 0) breakPending = true;
    } else {
      const EdgeReading head = FindEdgeReading(h, a, b, true);
      const EdgeReading tail = FindEdgeReading(h, a, b, false);
      TrendColumn col;
      col.x = c;
      col.yTop = y(agg.max);
      col.yBottom = y(agg.min);
      // Falls back to the top row when the edge search gives up.
      col.yFirst = head.found ? y(head.value) : col.yTop;
      col.yLast = tail.found ? y(tail.value) : col.yTop;
      // Joined only if an earlier column was drawn and its last value was reached without a break,
      // no breaking column came between, and this column's first value was reached without a
      // break.
      col.joined = havePrevious && openAfterPrevious && !breakPending && !head.broken;
      out.columns.push_back(col);
      havePrevious = true;
      openAfterPrevious = !tail.broken;
      breakPending = false;
    }
    // The next column starts where this one ended, which is where UpperBoundFrom's gallop begins.
    a = b;
  }
}

}  // namespace tarvex
