/*
 * Feeds a million synthetic readings into TrendHistory and checks the statistics from
 * TrendView::Compute against Reference, an independent two-pass computation in long double over
 * the readings inside the view's span. The cases cover a random walk, a large fixed offset with
 * small noise, a shorter span, and paused views. A paused view's window ends at the pause time;
 * after Resume it follows the latest reading again. TickUnwrapper is checked separately, turning
 * wrapping 32-bit ticks into a running 64-bit count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "trend/trend_history.h"
#include "trend/trend_view.h"

namespace tarvex {
namespace {

struct Reading {
  std::int64_t t, nm;
};

// Two passes in extended precision over the readings later than start up to end.
struct Reference {
  std::uint32_t count = 0;
  std::int64_t min = 0, max = 0;
  long double mean = 0, sd = 0;
  std::uint64_t intervalSum = 0;
  std::vector<std::int64_t> intervals;

  // The window is (start, end]. The first reading inside it still contributes its gap from the
  // reading just before, even when that reading lies outside. The window must hold at least two
  // readings, or min_element and the count - 1 divisor fail.
  Reference(const std::vector<Reading>& all, std::int64_t start, std::int64_t end) {
    long double sum = 0;
    std::vector<std::int64_t> v;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].t <= start || all[i].t > end) continue;
      v.push_back(all[i].nm);
      sum += all[i].nm;
      if (i > 0) {
        intervals.push_back(all[i].t - all[i - 1].t);
        intervalSum += static_cast<std::uint64_t>(all[i].t - all[i - 1].t);
      }
    }
    count = static_cast<std::uint32_t>(v.size());
    min = *std::min_element(v.begin(), v.end());
    max = *std::max_element(v.begin(), v.end());
    mean = sum / count;
    long double m2 = 0;
    for (const std::int64_t x : v) m2 += (x - mean) * (x - mean);
    // A sample deviation, dividing by count - 1.
    sd = std::sqrt(m2 / (count - 1));
  }

  int Percentile(int percent) {
    // Nearest rank, rounded up: with 200 intervals, the 99th percentile is rank (19,800 + 99) /
    // 100 = 198. The result is capped at the history's last interval bin.
    const std::size_t rank = (intervals.size() * static_cast<std::size_t>(percent) + 99) / 100;
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(rank - 1), intervals.end());
    return static_cast<int>(std::min<std::int64_t>(intervals[rank - 1], TrendHistory::kIntervalBins - 1));
  }
};

// Reference is taken by value because Percentile reorders its interval list.
void ExpectMatches(const TrendStatistics& s, Reference ref) {
  EXPECT_EQ(s.readings, ref.count);
  EXPECT_EQ(s.valued, ref.count);
  EXPECT_EQ(s.minNm, ref.min);
  EXPECT_EQ(s.maxNm, ref.max);
  // Mean and deviation must agree to a relative 1e-9, so float error in the view's running sums
  // would show at the 54,760 km offset.
  EXPECT_LE(std::fabs(s.meanNm - ref.mean), 1e-9L * std::fabs(ref.mean)) << s.meanNm << " vs " << ref.mean;
  EXPECT_LE(std::fabs(s.stdDevNm - ref.sd), 1e-9L * ref.sd) << s.stdDevNm << " vs " << ref.sd;
  EXPECT_EQ(s.intervals, ref.intervals.size());
  EXPECT_EQ(s.intervalSumMs, ref.intervalSum);
  EXPECT_EQ(s.intervalMedianMs, ref.Percentile(50));
  EXPECT_EQ(s.intervalP99Ms, ref.Percentile(99));
}

TEST(TrendStatistics, EqualTwoPassReferenceOnAMillionReadings) {
  struct Case {
    const char* name;
    std::int64_t base;  // nm
    int noise;          // nm either way per reading
    bool walk;          // noise accumulates
    TrendSpan span;
    std::size_t pauseAt;  // reading at which the view pauses; 0: never
  };
  const Case cases[] = {
      {"random walk near zero", 0, 5'000, true, TrendSpan::Hour1, 0},
      {"1000 mm +- 0.1 um", 1'000'000'000, 100, false, TrendSpan::Hour1, 0},
      {"1000 mm +- 0.1 um, last 10 min", 1'000'000'000, 100, false, TrendSpan::Minutes10, 0},
      {"1000 mm +- 0.1 um, paused", 1'000'000'000, 100, false, TrendSpan::Hour1, 600'001},
      {"largest readout +- 0.1 um, paused", 54'760'833'000'000, 100, false, TrendSpan::Minutes10, 777'777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrendHistory h(20);
    TrendView view;
    view.SetSpan(c.span);
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int> noise(-c.noise, c.noise);
    std::uniform_int_distribution<int> gap(1, 5);
    std::vector<Reading> all;
    all.reserve(1'000'000);
    std::int64_t t = 0, walk = 0;
    std::int64_t pausedAt = 0;
    for (std::size_t i = 0; i < 1'000'000; ++i) {
      // Gaps are 1 to 5 ms, and every 100,000th reading has a 2,500 ms gap.
      t += i % 100'000 == 99'999 ? 2'500 : gap(rng);
      walk = c.walk ? walk + noise(rng) : noise(rng);
      all.push_back({t, c.base + walk});
      h.AddReading(t, c.base + walk);
      if (i + 1 == c.pauseAt) {
        view.Pause(t);
        pausedAt = t;
      }
    }
    TrendPicture pic;
    // Computing at t + 1 puts the last reading strictly inside the window's end.
    view.Compute(h, t + 1, 1000, 300, FormatSettings{}, pic);
    const std::int64_t end = c.pauseAt != 0 ? pausedAt : t + 1;
    ExpectMatches(pic.stats, Reference(all, end - SpanMs(c.span), end));
    if (c.pauseAt != 0) {
      view.Resume();
      view.Compute(h, t, 1000, 300, FormatSettings{}, pic);
      ExpectMatches(pic.stats, Reference(all, t - SpanMs(c.span), t));
    }
  }
}

TEST(TickUnwrapper, WrapsOfTheTickGoOnCounting) {
  // From 0xFFFFFFF0, the wrap to 5 adds 6 more ticks, giving 21. A repeated tick adds nothing. A
  // forward jump of 0x7FFFFFFF, from 100 to 0x80000063, still counts forward, giving 116 +
  // 2,147,483,647.
  const std::pair<std::uint32_t, std::int64_t> ticks[] = {
      {0xFFFF'FFF0u, 0}, {0xFFFF'FFFFu, 15}, {5, 21}, {100, 116}, {100, 116}, {0x8000'0063u, 2'147'483'763}};
  TickUnwrapper time;
  for (const auto& [tick, ms] : ticks) EXPECT_EQ(time.Unwrap(tick), ms) << tick;
}

}  // namespace
}  // namespace tarvex
